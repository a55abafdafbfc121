/*
 * Builds the wizard's list of supported software into glb_DefinitionList. The list is a translated
 * header, one "●name[program] " item per distinct definition, wrapped into lines, and a ruling
 * footer.
 */
#include "defs/definition_list.h"

#include "defs/definition_file.h"
#include "foundation/mbs.h"
#include "foundation/sysinfo.h"
#include "foundation/text_catalogue.h"

std::string glb_DefinitionList;

namespace {

const char* const kHeader = TrKey(
    "サーバーアプリケーションを指定してください\r\n"
    "※ポート番号を指定して手動開放する場合は【キャンセル】を押してください\r\n\r\n"
    "------------------------------------------------------------\r\n"
    "【対応ソフト(Sluice.def)】\r\n");
// Only a ruling line: nothing to translate.
const char kFooter[] =
    "\r\n------------------------------------------------------------\r\n";

constexpr size_t kLineWidth = 60;

}  // namespace

int BuildDefinitionList() {
    std::string file = LocateDefinitionFile();
    // A missing definition file clears the global and returns -1, so no list from an earlier call
    // survives.
    if (!FileExists(file.c_str())) {
        glb_DefinitionList.clear();
        return -1;
    }
    std::string text = Tr(kHeader);
    size_t width = 0;
    ForEachDefinition(file, [&text, &width](const StrList& fields) {
        std::string name = fields.GetAt(kDefName);
        std::string program = fields.GetAt(kDefProgram);
        // A definition without a name shows its program in the name's place, and "-" as the
        // program.
        if (name.empty()) {
            name = program;
            program = "-";
        }
        // Width counts bytes, plus one per definition, including skipped ones. For example, if
        // items so far total 59, the next definition's ++width reaches 60 and a line end goes
        // before its item.
        if (++width >= kLineWidth) {
            text += "\r\n";
            width = 0;
        }
        std::string item = "●" + name + "[" + program + "] ";
        // The search covers the whole text, header included, so a repeated definition is listed
        // once.
        if (MbsFind(text.c_str(), item.c_str())) return;
        text += item;
        width += item.size();
    });
    glb_DefinitionList = text + kFooter;
    return 0;
}

void ResetDefinitionListForTests() {
    glb_DefinitionList.clear();
}
