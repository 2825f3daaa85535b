#pragma once
// The row records that the GUI builds from the core's status, and the list models that hand them to
// the markup: one role per field, named as the field. Setting rows that equal the present ones changes
// nothing, so views keep their delegates (and the state in them) while nothing changed.
#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace korvane::glent_app {

struct InputDeviceRowData {
    QString device_id;
    QString kind_label;
    QString device_name;
    QString machine_label;
    QString machine_id;
    bool shared = false;
    friend bool operator==(const InputDeviceRowData&, const InputDeviceRowData&) = default;
};

struct ScreenCardData {
    std::vector<InputDeviceRowData> keyboards;
    std::vector<InputDeviceRowData> mice;
    QString address;
    QString key;
    QString name;
    QString device_id;
    QString position_text;
    QString size_text;
    QString state_text;
    float height = 0;
    float width = 0;
    float x = 0;
    float y = 0;
    bool removable = false;
    bool is_source = false;
    bool is_current = false;
    bool enabled = false;
    bool online = false;
    friend bool operator==(const ScreenCardData&, const ScreenCardData&) = default;
};

struct RecentConnectionRowData {
    QString node_key;
    QString name;
    QString detail;
    friend bool operator==(const RecentConnectionRowData&, const RecentConnectionRowData&) = default;
};

// What the three models share: a list of rows that the application replaces whole. Only what changed
// reaches the views: the rows that differ in place, then the rows removed or added between the
// unchanged head and tail. A view keeps its delegates (an open menu among them) for rows that stay,
// where a reset would drop and rebuild every one.
template <class Row>
class RowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    void set_rows(std::vector<Row> rows) {
        if (rows == rows_) return;
        const std::size_t old_n = rows_.size();
        const std::size_t new_n = rows.size();
        std::size_t head = 0;
        while (head < old_n && head < new_n && rows_[head] == rows[head]) ++head;
        std::size_t tail = 0;
        while (tail < old_n - head && tail < new_n - head && rows_[old_n - 1 - tail] == rows[new_n - 1 - tail]) ++tail;
        const std::size_t old_mid = old_n - head - tail;
        const std::size_t new_mid = new_n - head - tail;
        const std::size_t kept = std::min(old_mid, new_mid);
        for (std::size_t i = head; i < head + kept; ++i) {
            if (rows_[i] == rows[i]) continue;
            rows_[i] = std::move(rows[i]);
            row_changed(i);
            const auto at = index(static_cast<int>(i), 0);
            Q_EMIT dataChanged(at, at);
        }
        const std::size_t at = head + kept;
        if (old_mid > kept) {
            const std::size_t n = old_mid - kept;
            beginRemoveRows({}, static_cast<int>(at), static_cast<int>(at + n - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at), rows_.begin() + static_cast<std::ptrdiff_t>(at + n));
            rows_removed(at, n);
            endRemoveRows();
        } else if (new_mid > kept) {
            const std::size_t n = new_mid - kept;
            beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + n - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(at)),
                         std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(at + n)));
            rows_inserted(at, n);
            endInsertRows();
        }
    }
    const std::vector<Row>& rows() const { return rows_; }

protected:
    // Called after rows_ changed, before the views hear of it.
    virtual void row_changed(std::size_t /*row*/) {}
    virtual void rows_removed(std::size_t /*first*/, std::size_t /*count*/) {}
    virtual void rows_inserted(std::size_t /*first*/, std::size_t /*count*/) {}
    const Row* row_at(const QModelIndex& index) const {
        if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return nullptr;
        return &rows_[static_cast<std::size_t>(index.row())];
    }
    std::vector<Row> rows_;
};

class InputDevicesModel : public RowsModel<InputDeviceRowData> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("rows come from the application")
public:
    enum Role { DeviceId = Qt::UserRole + 1, KindLabel, DeviceName, MachineLabel, MachineId, Shared };
    Q_ENUM(Role)

    using RowsModel::RowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class ScreenCardsModel : public RowsModel<ScreenCardData> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("rows come from the application")
public:
    enum Role {
        Keyboards = Qt::UserRole + 1, Mice, Address, Key, Name, DeviceId, PositionText, SizeText, StateText,
        Height, Width, X, Y, Removable, IsSource, IsCurrent, Enabled, Online
    };
    Q_ENUM(Role)

    using RowsModel::RowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void row_changed(std::size_t row) override;
    void rows_removed(std::size_t first, std::size_t count) override;
    void rows_inserted(std::size_t first, std::size_t count) override;

    // Each card's keyboards and mice as models of their own, children of this model. A changed card
    // updates its own two in place; a removed card's two are deleted only once control returns to the
    // event loop, since the views of the removed row may still hold them until then.
    struct Nested {
        InputDevicesModel* keyboards;
        InputDevicesModel* mice;
    };
    std::vector<Nested> nested_;
};

class RecentConnectionsModel : public RowsModel<RecentConnectionRowData> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("rows come from the application")
public:
    enum Role { NodeKey = Qt::UserRole + 1, Name, Detail };
    Q_ENUM(Role)

    using RowsModel::RowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace korvane::glent_app
