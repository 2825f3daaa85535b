// The row models as the markup reads them: one role per field under the field's name, a card's
// keyboards and mice as models of their own, and rows replaced only when they changed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "glent_app/list_models.hpp"

namespace korvane {
namespace {

using namespace glent_app;

QVariant role(const QAbstractItemModel& m, int row, const char* name) {
    const auto roles = m.roleNames();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        if (it.value() == name) return m.data(m.index(row, 0), it.key());
    }
    ADD_FAILURE() << "no role " << name;
    return {};
}

TEST(ListModels, RolesAreTheFieldNames) {
    ScreenCardsModel cards;
    ScreenCardData card;
    card.key = "device:d1";
    card.name = "Desk";
    card.x = 12.5f;
    card.is_current = true;
    card.keyboards = {{"k1", "Keyboard", "USB keyboard", "Desk", "d1", true}};
    card.mice = {{"m1", "Mouse", "Mouse", "Desk", "d1", false}, {"m2", "Mouse", "Pad", "Desk", "d1", true}};
    cards.set_rows({card});
    EXPECT_EQ(cards.rowCount(), 1);
    EXPECT_EQ(role(cards, 0, "key").toString(), "device:d1");
    EXPECT_EQ(role(cards, 0, "name").toString(), "Desk");
    EXPECT_FLOAT_EQ(role(cards, 0, "x").toFloat(), 12.5f);
    EXPECT_TRUE(role(cards, 0, "is_current").toBool());
    EXPECT_FALSE(role(cards, 0, "is_source").toBool());
    EXPECT_EQ(cards.roleNames().size(), 18);
    auto* mice = qobject_cast<InputDevicesModel*>(role(cards, 0, "mice").value<QObject*>());
    ASSERT_NE(mice, nullptr);
    EXPECT_EQ(mice->rowCount(), 2);
    EXPECT_EQ(role(*mice, 1, "device_name").toString(), "Pad");
    EXPECT_TRUE(role(*mice, 1, "shared").toBool());
    auto* keyboards = qobject_cast<InputDevicesModel*>(role(cards, 0, "keyboards").value<QObject*>());
    ASSERT_NE(keyboards, nullptr);
    EXPECT_EQ(role(*keyboards, 0, "machine_id").toString(), "d1");
    EXPECT_FALSE(cards.data(cards.index(3, 0), ScreenCardsModel::Key).isValid());

    RecentConnectionsModel recent;
    recent.set_rows({{"addr:10.0.0.2:19877", "Laptop", "10.0.0.2:19877  offline"}});
    EXPECT_EQ(role(recent, 0, "node_key").toString(), "addr:10.0.0.2:19877");
    EXPECT_EQ(role(recent, 0, "detail").toString(), "10.0.0.2:19877  offline");
}

// What a view hears when the rows are replaced: rows as names, each change as "changed r",
// "removed first-last" or "inserted first-last", never a reset.
struct RowsCase {
    const char* what;
    std::vector<const char*> before;
    std::vector<const char*> after;
    std::vector<std::string> heard;
};

class RowsChanges : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowsChanges, ReachTheViewsAsTheRowsThatChanged) {
    const auto& c = GetParam();
    auto rows_of = [](const std::vector<const char*>& names) {
        std::vector<RecentConnectionRowData> rows;
        for (const char* n : names) rows.push_back({QString::fromLatin1(n), QString::fromLatin1(n), "detail"});
        return rows;
    };
    RecentConnectionsModel recent;
    recent.set_rows(rows_of(c.before));
    std::vector<std::string> heard;
    QObject::connect(&recent, &QAbstractItemModel::modelReset, [&] { heard.push_back("reset"); });
    QObject::connect(&recent, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        heard.push_back("changed " + std::to_string(a.row()) + (a.row() == b.row() ? "" : "-" + std::to_string(b.row())));
    });
    QObject::connect(&recent, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int a, int b) {
        heard.push_back("removed " + std::to_string(a) + "-" + std::to_string(b));
    });
    QObject::connect(&recent, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int b) {
        heard.push_back("inserted " + std::to_string(a) + "-" + std::to_string(b));
    });
    recent.set_rows(rows_of(c.after));
    EXPECT_EQ(heard, c.heard) << c.what;
    ASSERT_EQ(recent.rowCount(), static_cast<int>(c.after.size()));
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        EXPECT_EQ(role(recent, static_cast<int>(i), "name").toString(), c.after[i]) << c.what << " row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ListModels, RowsChanges,
    ::testing::Values(RowsCase{"equal rows", {"a", "b"}, {"a", "b"}, {}},
                      RowsCase{"one changed", {"a", "b", "c"}, {"a", "B", "c"}, {"changed 1"}},
                      RowsCase{"two changed apart", {"a", "b", "c"}, {"A", "b", "C"}, {"changed 0", "changed 2"}},
                      RowsCase{"added at the end", {"a"}, {"a", "b", "c"}, {"inserted 1-2"}},
                      RowsCase{"added in the middle", {"a", "c"}, {"a", "b", "c"}, {"inserted 1-1"}},
                      RowsCase{"added to none", {}, {"a", "b"}, {"inserted 0-1"}},
                      RowsCase{"removed at the top", {"a", "b", "c"}, {"b", "c"}, {"removed 0-0"}},
                      RowsCase{"all removed", {"a", "b"}, {}, {"removed 0-1"}},
                      RowsCase{"changed and removed", {"a", "b", "c", "d"}, {"a", "X", "d"},
                               {"changed 1", "removed 2-2"}},
                      RowsCase{"changed and added", {"a", "b"}, {"X", "Y", "b"}, {"changed 0", "inserted 1-1"}}));

TEST(ListModels, AChangedCardKeepsItsDeviceModelsAndChangesTheirRows) {
    ScreenCardsModel cards;
    ScreenCardData desk;
    desk.key = "local";
    desk.keyboards = {{"k1", "Keyboard", "USB keyboard", "Desk", "d1", true}};
    ScreenCardData laptop;
    laptop.key = "addr:10.0.0.2:19877";
    cards.set_rows({desk, laptop});
    auto nested = [&](int row, const char* name) {
        return qobject_cast<InputDevicesModel*>(role(cards, row, name).value<QObject*>());
    };
    QPointer<InputDevicesModel> keyboards = nested(0, "keyboards");
    QPointer<InputDevicesModel> laptop_mice = nested(1, "mice");
    ASSERT_TRUE(keyboards && laptop_mice);
    QSignalSpy device_changes(keyboards.data(), &QAbstractItemModel::dataChanged);

    desk.keyboards[0].shared = false;
    cards.set_rows({desk, laptop});
    EXPECT_EQ(nested(0, "keyboards"), keyboards.data());
    EXPECT_EQ(device_changes.count(), 1);
    EXPECT_FALSE(role(*keyboards, 0, "shared").toBool());

    // A removed card's device models outlive the removal until the event loop runs, for the views
    // that still hold them.
    cards.set_rows({desk});
    EXPECT_EQ(nested(0, "keyboards"), keyboards.data());
    EXPECT_TRUE(laptop_mice);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(laptop_mice);

    cards.set_rows({laptop, desk});
    EXPECT_EQ(role(cards, 0, "key").toString(), laptop.key);
    ASSERT_NE(nested(1, "keyboards"), nullptr);
    EXPECT_EQ(role(*nested(1, "keyboards"), 0, "device_id").toString(), "k1");
}

}  // namespace
}  // namespace korvane
