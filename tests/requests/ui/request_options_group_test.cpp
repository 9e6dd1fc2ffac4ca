// The requests' group of the options dialog: set from its holder without handing anything
// back, every change handed over at once, the published folders and catalogues as chosen.

#include "requests/ui/request_options_group.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>
#include <memory>

namespace trovela {
namespace {

class RequestOptionsGroupTest : public ::testing::Test {
  protected:
    TRequestOptions held;
    std::vector<TRequestOptions> applied;
    std::unique_ptr<TRequestOptionsGroup> group = std::make_unique<TRequestOptionsGroup>();

    void SetUp() override {
        held.enabled = true;
        held.port = 9090;
        held.perMinute = 3;
        held.folders = {"/songs/pop"};
        held.catalogues = {"/lists/gone.jbk"};  // published once, no longer in the list box
        group->Current = [this] { return held; };
        group->Apply = [this](const TRequestOptions& o) {
            applied.push_back(o);
            held = o;
        };
        group->Folders = [] { return std::vector<std::string>{"/songs/pop", "/songs/rock", ""}; };
        group->Catalogues = [] { return std::vector<std::string>{"/lists/friday.jbk"}; };
        group->Refresh();
    }
    QListWidgetItem* Item(const QString& text) {
        const auto found = group->Published()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
};

TEST_F(RequestOptionsGroupTest, ShowingTheHoldersOptionsHandsNothingBack) {
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(group->EnabledBox()->isChecked());
    EXPECT_EQ(group->PortBox()->value(), 9090);
    EXPECT_EQ(group->RateBox()->value(), 3);
    EXPECT_FALSE(group->CodeBox()->isChecked());
    EXPECT_TRUE(group->InviteBox()->isChecked());
    // The panes' folders, then the catalogues; a published file no longer listed is offered
    // too, so it can be taken back. The empty pane gives no row.
    ASSERT_EQ(group->Published()->count(), 4);
    EXPECT_EQ(Item("/songs/pop")->checkState(), Qt::Checked);
    EXPECT_EQ(Item("/songs/rock")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Item("/lists/friday.jbk")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Item("/lists/gone.jbk")->checkState(), Qt::Checked);
    EXPECT_EQ(group->Shown(), held);
}

TEST_F(RequestOptionsGroupTest, EachChangeIsHandedOverAtOnce) {
    const struct {
        const char* what;
        std::function<void(TRequestOptionsGroup&)> change;
        std::function<bool(const TRequestOptions&)> expect;
    } cases[] = {
        {"off", [](auto& g) { g.EnabledBox()->click(); }, [](auto& o) { return !o.enabled; }},
        {"code", [](auto& g) { g.CodeBox()->click(); }, [](auto& o) { return o.codeRequired; }},
        {"directly", [](auto& g) { g.DirectlyBox()->click(); },
         [](auto& o) { return o.acceptDirectly; }},
        {"invite", [](auto& g) { g.InviteBox()->click(); }, [](auto& o) { return !o.showInvite; }},
        {"port", [](auto& g) { g.PortBox()->setValue(8181); },
         [](auto& o) { return o.port == 8181; }},
        {"rate", [](auto& g) { g.RateBox()->setValue(10); },
         [](auto& o) { return o.perMinute == 10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        applied.clear();
        c.change(*group);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_TRUE(c.expect(applied.back()));
        EXPECT_EQ(applied.back().folders, std::vector<std::string>{"/songs/pop"});
    }
}

TEST_F(RequestOptionsGroupTest, CheckingFoldersAndCataloguesPublishesThem) {
    Item("/songs/rock")->setCheckState(Qt::Checked);
    Item("/songs/pop")->setCheckState(Qt::Unchecked);
    Item("/lists/friday.jbk")->setCheckState(Qt::Checked);
    Item("/lists/gone.jbk")->setCheckState(Qt::Unchecked);
    ASSERT_EQ(applied.size(), 4u);
    EXPECT_EQ(held.folders, std::vector<std::string>{"/songs/rock"});
    EXPECT_EQ(held.catalogues, std::vector<std::string>{"/lists/friday.jbk"});
    // A spin box typed into hands over the value once typed out, not at every digit.
    EXPECT_FALSE(group->PortBox()->keyboardTracking());
}

}  // namespace
}  // namespace trovela
