// The package source commands of the General Info page.

#include "gui/TPackageForm.h"

namespace quillon::gui {

void TPackageForm::DPKViewBtnClick() {}
void TPackageForm::DPKFromDPLBtnClick() {}
void TPackageForm::DPKFromDCPBtnClick() {}

} // namespace quillon::gui
