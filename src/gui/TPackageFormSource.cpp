// The package source commands of the General Info page.

#include "gui/TPackageForm.h"

namespace quillon::gui {

// What this page keeps between its handlers.
struct SourcePageState {
};

template <>
void PageStateDeleter<SourcePageState>::operator()(SourcePageState* p) const
{
    delete p;
}

void TPackageForm::DPKViewBtnClick() {}
void TPackageForm::DPKFromDPLBtnClick() {}
void TPackageForm::DPKFromDCPBtnClick() {}

} // namespace quillon::gui
