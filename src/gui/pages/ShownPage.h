#pragma once
// What a page does when it comes to the front. The window calls pageShown()
// of the page brought to the front, for every page that is a ShownPage and
// in no other way; a page that needs nothing then is none.

namespace quillon::gui {

class ShownPage {
public:
    virtual ~ShownPage() = default;
    // The page came to the front (by the user or by the window).
    virtual void pageShown() = 0;

protected:
    ShownPage() = default;
    ShownPage(const ShownPage&) = default;
    ShownPage& operator=(const ShownPage&) = default;
};

} // namespace quillon::gui
