#include "glent_app/concealed_field_accessible.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace korvane::glent_app {

namespace {

constexpr const char* kConcealsText = "korvane_conceals_text";

class ConcealedFieldAccessible : public QAccessibleObject {
public:
    explicit ConcealedFieldAccessible(QQuickItem* item) : QAccessibleObject(item), item_(item) {}

    QWindow* window() const override { return item_ ? item_->window() : nullptr; }

    QRect rect() const override {
        if (!item_ || !item_->window()) return {};
        const QPointF top_left = item_->mapToGlobal(QPointF(0, 0));
        return QRectF(top_left, QSizeF(item_->width(), item_->height())).toAlignedRect();
    }

    QAccessibleInterface* parent() const override {
        if (!item_) return nullptr;
        // The nearest ancestor that assistive technology sees as an element: the others have no role.
        for (QQuickItem* p = item_->parentItem(); p; p = p->parentItem()) {
            if (item_->window() && p == item_->window()->contentItem()) {
                return QAccessible::queryAccessibleInterface(item_->window());
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p);
            if (iface && iface->role() != QAccessible::NoRole && iface->role() != QAccessible::Client) return iface;
        }
        return item_->window() ? QAccessible::queryAccessibleInterface(item_->window()) : nullptr;
    }

    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!item_) return {};
        switch (t) {
            case QAccessible::Name: return attached_name();
            case QAccessible::Description: return item_->property("placeholderText").toString();
            default: return {};  // above all never the value
        }
    }

    void setText(QAccessible::Text t, const QString& value) override {
        if (t != QAccessible::Value || !item_) return;
        QMetaObject::invokeMethod(item_, "set_text_from_assistive", Q_ARG(QVariant, value));
    }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!item_) {
            s.invalid = true;
            return s;
        }
        s.editable = !item_->property("readOnly").toBool();
        s.readOnly = !s.editable;
        s.passwordEdit = true;
        s.focusable = true;
        s.focused = item_->hasActiveFocus();
        s.disabled = !item_->isEnabled();
        s.invisible = !item_->isVisible();
        return s;
    }

private:
    // The markup's Accessible.name: the attached object is a child of the item.
    QString attached_name() const {
        for (QObject* c : item_->children()) {
            if (qstrcmp(c->metaObject()->className(), "QQuickAccessibleAttached") == 0) return c->property("name").toString();
        }
        return {};
    }

    QPointer<QQuickItem> item_;
};

QAccessibleInterface* concealed_field_factory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !item->property(kConcealsText).toBool()) return nullptr;
    return new ConcealedFieldAccessible(item);
}

}  // namespace

void install_concealed_field_accessibility() { QAccessible::installFactory(concealed_field_factory); }

}  // namespace korvane::glent_app
