// The row models as the markup reads them: one role per field under the field's name, a card's
// keyboards and mice as models of their own, and rows replaced only when they changed.
#include <gtest/gtest.h>

#include <QSignalSpy>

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

TEST(ListModels, EqualRowsLeaveTheModelAlone) {
    RecentConnectionsModel recent;
    QSignalSpy resets(&recent, &QAbstractItemModel::modelReset);
    std::vector<RecentConnectionRowData> rows = {{"local", "a", "b"}};
    recent.set_rows(rows);
    recent.set_rows(rows);
    EXPECT_EQ(resets.count(), 1);
    rows[0].detail = "c";
    recent.set_rows(rows);
    EXPECT_EQ(resets.count(), 2);
}

}  // namespace
}  // namespace korvane
