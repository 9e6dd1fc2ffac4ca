/*
 * Runs the find dialogs over the rows of one list view and moves its selection to the row found.
 * FindText and FindNext call each other: FindText asks for a text and hands over to FindNext,
 * which turns back to FindText while no text is held. The check for an empty text at the end of
 * FindText keeps that from looping. GoToIndex stands apart, with a dialog and a remembered number
 * of its own. Both remembered texts belong to the search object and not to a view, so a search in
 * another list starts from the same ones.
 */
#include "library/ui/song_search.h"

#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>

#include "library/list_search.h"
#include "library/text_catalogue.h"
#include "library/ui/find_dialog.h"
#include "library/ui/library_prompts.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

QString NotFound(const QString& text) {
    return QString::fromStdString(FormatText(
        UiText("notfound", "Recherche de %s infructueuse").toStdString(), text.toStdString()));
}

// The selection made sure of: the first row when none is selected.
void SelectSomething(TSongListView& view) {
    if (!view.SelectedRow()) view.SelectOnly(0);
}

}  // namespace

// Cancel leaves the held text unchanged, and the search still runs when that text is not empty.
void TSongSearch::FindText(TSongListView& view) {
    TKDFind dialog(&view);
    dialog.setWindowTitle(StripAccelerator(UiText("find", "Recherche")));
    dialog.Label()->setText(UiText("findtext", "Entrer le texte recherché"));
    dialog.CancelButton()->setText(UiText("cancel", "Annuler"));
    dialog.Edit()->setText(FLastFind);
    dialog.Edit()->selectAll();
    if (FPrompts.DoRunDialog(dialog)) FLastFind = dialog.Edit()->text();
    if (!FLastFind.isEmpty()) FindNext(view);
}

void TSongSearch::FindNext(TSongListView& view) {
    const SongList& list = view.Model().List();
    if (list.empty()) return;
    // The search starts from the selected row, so one must exist by now. With nothing selected,
    // row 0 becomes the start and row 1 is the first looked at.
    SelectSomething(view);
    if (FLastFind.isEmpty()) {
        FindText(view);
        return;
    }
    const std::optional<std::size_t> found =
        FindNextRow(list.rows(), FLastFind.toStdString(), view.SelectedRow());
    if (!found) {
        FPrompts.DoInfo(NotFound(FLastFind));
        return;
    }
    view.SelectOnly(*found);
    view.View()->setFocus();
}

bool TSongSearch::GoToIndex(TSongListView& view, QChar typed) {
    const SongList& list = view.Model().List();
    if (list.empty()) return false;
    // The digit replaces the remembered number before the dialog opens, so it stays remembered
    // after Cancel too.
    if (!typed.isNull()) FLastIndex = QString(typed);
    TKDFind dialog(&view);
    dialog.setWindowTitle(StripAccelerator(UiText("find", "Recherche")));
    dialog.Label()->setText(UiText("findindexl", "Entrer l'index recherché"));
    dialog.CancelButton()->setText(UiText("cancel", "Annuler"));
    dialog.Edit()->setText(FLastIndex);
    // The cursor goes behind the first character: after a typed "4", typing 2 gives "42". An empty
    // text gives position 0.
    dialog.Edit()->setCursorPosition(std::min<int>(1, static_cast<int>(FLastIndex.size())));
    bool result = false;
    if (FPrompts.DoRunDialog(dialog)) {
        result = true;
        FLastIndex = dialog.Edit()->text();
    }
    SelectSomething(view);
    if (FLastIndex.isEmpty()) return result;
    // The jump also runs after Cancel, with the number as it was.
    const std::optional<std::size_t> found = FindIndexRow(list.rows(), FLastIndex.toStdString());
    // A number that no row carries returns false even after OK, with the selection left where
    // SelectSomething put it.
    if (!found) {
        FPrompts.DoInfo(NotFound(FLastIndex));
        return false;
    }
    view.SelectOnly(*found);
    view.View()->setFocus();
    return result;
}

}  // namespace trovela
