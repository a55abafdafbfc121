/*
 * Opens the given home page in the browser, or shows kNoHomePage when it is empty.
 */
#include "app/commands/home_page.h"

#include "app/app_ui.h"
#include "foundation/text_catalogue.h"

const char* const kNoHomePage = TrKey("このSluiceにはホームページが設定されていません");

void HomePageCommand(AppUi& ui, const std::string& homePage) {
    if (homePage.empty()) {
        ui.ShowMessage(Tr(kNoHomePage));
        return;
    }
    ui.OpenUrl(homePage);
}
