/*
 * Wraps platform::ChooseFolder in a C-linkage call that copies the chosen path into the caller's
 * buffer, returning 1 or 2.
 */
#include "foundation/folder_chooser.h"

#include <cstring>
#include <string>

#include "foundation/keyed_table.h"
#include "platform/folder_dialog.h"

namespace {
constexpr int32_t kChosen = 1;
constexpr int32_t kNotChosen = 2;
}  // namespace

int32_t GetOpenFolderName(unsigned long owner, const char* initial, char* buffer, uint32_t size,
                          const char* title) {
    // Checked before any dialog appears, so an unusable buffer never shows one.
    if (!buffer || size == 0) return kNotChosen;
    std::string path;
    if (!platform::ChooseFolder(owner, initial ? initial : "",
                                title && *title ? title : Tr(kFolderChooserTitle), &path)) {
        return kNotChosen;
    }
    // The cut keeps room for the terminator. With size 10 and a 20-byte path, at most 9 bytes are
    // copied, or 8 if the ninth would split a two-byte character.
    std::string text = CutAtCharBoundary(path, size - 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kChosen;
}
