#pragma once
// The row records that the GUI builds from the core's status, and the list models that hand them to
// the markup: one role per field, named as the field. Setting rows that equal the present ones changes
// nothing, so views keep their delegates (and the state in them) while nothing changed.
#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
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

// What the three models share: a list of rows that is replaced whole, and only when it changed.
template <class Row>
class RowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    void set_rows(std::vector<Row> rows) {
        if (rows == rows_) return;
        beginResetModel();
        rows_ = std::move(rows);
        rows_replaced();
        endResetModel();
    }
    const std::vector<Row>& rows() const { return rows_; }

protected:
    // Inside the reset, after the rows changed.
    virtual void rows_replaced() {}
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
    void rows_replaced() override;

    // Each card's keyboards and mice as models of their own, owned here and rebuilt with the rows.
    struct Nested {
        std::unique_ptr<InputDevicesModel> keyboards;
        std::unique_ptr<InputDevicesModel> mice;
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
