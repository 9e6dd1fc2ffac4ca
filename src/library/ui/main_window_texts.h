#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class QObject;

namespace trovela {

// Object names of the windows whose texts the main window's language pass sets.
inline constexpr const char* kMainWindowName = "TKDf1";
inline constexpr const char* kKaraokeWindowName = "Kara";  // the karaoke window's objectName
inline constexpr const char* kZipBrowserName = "TFDirZip";
// The main window's page control (a QTabWidget): pages 0 directories, 1 catalogues, 2 log.
inline constexpr const char* kMainPagesName = "PageControl1";

// What one row of a language table does to its target.
enum class TextTargetKind : std::uint8_t {
    Caption,            // text of an action, button, label or check box; title of a menu or group
    Hint,               // tool tip
    PageCaption,        // tab text of page `index` of the page control `object`
    Column,             // header text of column `index` of the list `object`
    ComboItem,          // text of item `index` of the combo box `object`
    SelectComboItem,    // no lookup: item `index` of the combo box becomes the current one
    CopyColumns,        // no lookup: the first `index` column headers of `source` are copied
    CopyHint,           // no lookup: the hint of `source` becomes the hint
    CopyHintToCaption,  // no lookup: the hint of `source` becomes the caption
};

// One step of a language pass: look `key` up (with its French default) and put the text on
// one target, found by object name inside the window named `window`. The text may be built
// further: `prefix` before it, then a blank and the caption of `appendCaptionOf` after it,
// then the first "&" removed when `strip` is set. A target whose window or object does not
// exist (yet) is skipped; a target that cannot take the text (an index out of range, an
// object of the wrong kind) is an error that ends the pass.
struct LanguageTableRow {
    const char* key;            // nullptr for the copying kinds
    const char* frenchDefault;  // UTF-8
    TextTargetKind kind;
    const char* object;
    const char* window = kMainWindowName;
    int index = 0;
    const char* prefix = "";
    const char* appendCaptionOf = nullptr;  // an object of the same window
    bool strip = false;
    // The default is `frenchDefault` followed by the caption of the main window's page 0.
    bool defaultAddsFolderPage = false;
    const char* source = nullptr;  // for the copying kinds
    const char* sourceWindow = kMainWindowName;
};

// The main window's table, in the order its keys are read. Targets on the karaoke window and
// the zip browser are set through the same pass.
std::span<const LanguageTableRow> MainWindowLanguageTable();

// The French default of the first caption row the table has for the main window's object
// `object`, or nullptr when it has none. The menus are built with it, so a caption is
// written once.
const char* MainWindowFrenchCaption(const char* object);

// Runs a language pass over the windows given (each found by its objectName), with the
// language in use (CurrentLocale and the language file). Stops silently at the first error,
// leaving the targets already set with their new texts. Returns the number of rows done:
// rows.size() when the pass went through. User-interface thread only.
std::size_t ApplyLanguageTable(std::span<const LanguageTableRow> rows,
                               std::span<QObject* const> windows);

// The main window's pass ("ApplyLanguage"): the table above over the main window, the
// karaoke window and the zip browser, whichever of them exist.
std::size_t ApplyMainWindowLanguage(std::span<QObject* const> windows);

}  // namespace trovela
