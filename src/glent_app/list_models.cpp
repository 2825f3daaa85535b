#include "glent_app/list_models.hpp"

namespace korvane::glent_app {

QVariant InputDevicesModel::data(const QModelIndex& index, int role) const {
    const auto* r = row_at(index);
    if (!r) return {};
    switch (role) {
        case DeviceId: return r->device_id;
        case KindLabel: return r->kind_label;
        case DeviceName: return r->device_name;
        case MachineLabel: return r->machine_label;
        case MachineId: return r->machine_id;
        case Shared: return r->shared;
        default: return {};
    }
}

QHash<int, QByteArray> InputDevicesModel::roleNames() const {
    return {{DeviceId, "device_id"},         {KindLabel, "kind_label"}, {DeviceName, "device_name"},
            {MachineLabel, "machine_label"}, {MachineId, "machine_id"}, {Shared, "shared"}};
}

QVariant ScreenCardsModel::data(const QModelIndex& index, int role) const {
    const auto* r = row_at(index);
    if (!r) return {};
    const auto& nested = nested_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Keyboards: return QVariant::fromValue(static_cast<QObject*>(nested.keyboards));
        case Mice: return QVariant::fromValue(static_cast<QObject*>(nested.mice));
        case Address: return r->address;
        case Key: return r->key;
        case Name: return r->name;
        case DeviceId: return r->device_id;
        case PositionText: return r->position_text;
        case SizeText: return r->size_text;
        case StateText: return r->state_text;
        case Height: return r->height;
        case Width: return r->width;
        case X: return r->x;
        case Y: return r->y;
        case Removable: return r->removable;
        case IsSource: return r->is_source;
        case IsCurrent: return r->is_current;
        case Enabled: return r->enabled;
        case Online: return r->online;
        default: return {};
    }
}

QHash<int, QByteArray> ScreenCardsModel::roleNames() const {
    return {{Keyboards, "keyboards"},    {Mice, "mice"},
            {Address, "address"},        {Key, "key"},
            {Name, "name"},              {DeviceId, "device_id"},
            {PositionText, "position_text"}, {SizeText, "size_text"},
            {StateText, "state_text"},   {Height, "height"},
            {Width, "width"},            {X, "x"},
            {Y, "y"},                    {Removable, "removable"},
            {IsSource, "is_source"},     {IsCurrent, "is_current"},
            {Enabled, "enabled"},        {Online, "online"}};
}

void ScreenCardsModel::row_changed(std::size_t row) {
    nested_[row].keyboards->set_rows(rows_[row].keyboards);
    nested_[row].mice->set_rows(rows_[row].mice);
}

void ScreenCardsModel::rows_removed(std::size_t first, std::size_t count) {
    const auto from = nested_.begin() + static_cast<std::ptrdiff_t>(first);
    for (auto it = from; it != from + static_cast<std::ptrdiff_t>(count); ++it) {
        it->keyboards->deleteLater();
        it->mice->deleteLater();
    }
    nested_.erase(from, from + static_cast<std::ptrdiff_t>(count));
}

void ScreenCardsModel::rows_inserted(std::size_t first, std::size_t count) {
    std::vector<Nested> made;
    made.reserve(count);
    for (std::size_t i = first; i < first + count; ++i) {
        Nested n{new InputDevicesModel(this), new InputDevicesModel(this)};
        n.keyboards->set_rows(rows_[i].keyboards);
        n.mice->set_rows(rows_[i].mice);
        made.push_back(n);
    }
    nested_.insert(nested_.begin() + static_cast<std::ptrdiff_t>(first), made.begin(), made.end());
}

QVariant RecentConnectionsModel::data(const QModelIndex& index, int role) const {
    const auto* r = row_at(index);
    if (!r) return {};
    switch (role) {
        case NodeKey: return r->node_key;
        case Name: return r->name;
        case Detail: return r->detail;
        default: return {};
    }
}

QHash<int, QByteArray> RecentConnectionsModel::roleNames() const {
    return {{NodeKey, "node_key"}, {Name, "name"}, {Detail, "detail"}};
}

}  // namespace korvane::glent_app
