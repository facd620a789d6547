// libFuzzer target: arbitrary bytes as a form stream, read and written as
// .dfm text. A stream that reads gives text that opens with the top
// object's header and ends with its "end", and the class name read alone
// is the tree's.

#include "FuzzTarget.h"

#include "resources/FormStream.h"
#include "resources/FormText.h"

#include <string>

using namespace quillon;

QUILLON_FUZZ_TARGET(fuzz_form)
{
    const ByteView bytes(data, size);
    const auto form = readForm(bytes);
    if (!form) {
        FUZZ_CHECK(form.kind() == ErrorKind::Malformed);
        FUZZ_CHECK(form.error().find('\n') == std::string::npos);
        FUZZ_CHECK(form.failure().offset && *form.failure().offset <= size);
        return;
    }
    const auto className = formClassName(bytes);
    FUZZ_CHECK(className && *className == form->className);
    const std::string text = formText(*form);
    FUZZ_CHECK(text.size() >= 5 && text.compare(text.size() - 5, 5, "end\r\n") == 0);
    FUZZ_CHECK(text.rfind("object ", 0) == 0 || text.rfind("inherited ", 0) == 0 || text.rfind("inline ", 0) == 0);
}
