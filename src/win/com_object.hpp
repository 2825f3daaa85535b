#pragma once
// The counted base of the program's own component objects (data objects, streams, enumerators): an
// identity in the IInspectable layout, an atomic reference count that starts at 1, QueryInterface for
// the identity ids (IUnknown, IInspectable, IAgileObject), a weak-reference tear-off
// (IWeakReferenceSource), and whatever further interfaces the object names. The release that reaches
// 0 destroys the object.
//
// Use: `class MyObject final : public ComObject<MyObject>, public win::DataObject { ... }` with
// `void* interface_for(const win::Guid& iid)` returning the object's pointer for each further id
// (null for none), and `COM_OBJECT_FORWARD_UNKNOWN` in its body, so that the further interfaces'
// IUnknown slots are the identity's.
#include <atomic>
#include <cstdint>
#include <memory>

#include "win/ole.hpp"

namespace korvane::win {

namespace com_detail {

// Shared by an object and its weak references: the strong count, and the object while it lives.
struct Control {
    std::atomic<std::uint32_t> strong{1};
    Inspectable* identity = nullptr;

    // A strong reference when the object still lives; none once its count reached 0.
    bool try_add_strong() {
        std::uint32_t n = strong.load();
        while (n != 0)
            if (strong.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }
};

class WeakRef final : public WeakReference {
public:
    explicit WeakRef(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    HResult query_interface(const Guid* iid, void** out) override {
        if (!iid || !out) return kEPointer;
        if (*iid == kIidUnknown || *iid == kIidWeakReference || *iid == kIidAgileObject) {
            add_ref();
            *out = static_cast<WeakReference*>(this);
            return kSOk;
        }
        *out = nullptr;
        return kENoInterface;
    }
    std::uint32_t add_ref() override { return ++refs_; }
    std::uint32_t release() override {
        const std::uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HResult resolve(const Guid* iid, void** out) override {
        if (!iid || !out) return kEPointer;
        *out = nullptr;
        if (!control_->try_add_strong()) return kSOk;  // the object is gone: success, no object
        Inspectable* identity = control_->identity;
        const HResult hr = identity->query_interface(iid, out);
        identity->release();
        return hr;
    }

private:
    ~WeakRef() = default;
    std::atomic<std::uint32_t> refs_{1};
    std::shared_ptr<Control> control_;
};

}  // namespace com_detail

template <class Self>
class ComObject : public Inspectable, public WeakReferenceSource {
public:
    ComObject() { control_->identity = static_cast<Inspectable*>(this); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HResult query_interface(const Guid* iid, void** out) override { return com_query_interface(iid, out); }
    std::uint32_t add_ref() override { return com_add_ref(); }
    std::uint32_t release() override { return com_release(); }

    // The slots' bodies, not virtual: the derived object's own overrides (which every base's slot
    // reaches, the identity's included) call these.
    HResult com_query_interface(const Guid* iid, void** out) {
        if (!iid || !out) return kEPointer;
        void* p = nullptr;
        if (*iid == kIidUnknown || *iid == kIidInspectable || *iid == kIidAgileObject) {
            p = static_cast<Inspectable*>(this);
        } else if (*iid == kIidWeakReferenceSource) {
            p = static_cast<WeakReferenceSource*>(this);
        } else {
            p = static_cast<Self*>(this)->interface_for(*iid);
        }
        if (!p) {
            *out = nullptr;
            return kENoInterface;
        }
        com_add_ref();
        *out = p;
        return kSOk;
    }
    std::uint32_t com_add_ref() { return ++control_->strong; }
    std::uint32_t com_release() {
        const std::uint32_t n = --control_->strong;
        if (n == 0) delete static_cast<Self*>(this);
        return n;
    }

    HResult get_iids(std::uint32_t* count, Guid** iids) override {
        if (count) *count = 0;
        if (iids) *iids = nullptr;
        return kSOk;
    }
    HResult get_runtime_class_name(void** name) override {
        if (name) *name = nullptr;
        return kSOk;
    }
    HResult get_trust_level(std::int32_t* level) override {
        if (level) *level = 0;  // BaseTrust
        return kSOk;
    }
    HResult get_weak_reference(WeakReference** out) override {
        if (!out) return kEPointer;
        *out = new com_detail::WeakRef(control_);
        return kSOk;
    }

    // The identity pointer, as QueryInterface for IUnknown gives it (without a reference).
    Inspectable* identity() { return static_cast<Inspectable*>(this); }

protected:
    virtual ~ComObject() = default;

private:
    std::shared_ptr<com_detail::Control> control_ = std::make_shared<com_detail::Control>();
};

// An IDataObject without advise sinks: the three advise slots answer E_NOTIMPL, as none of the
// program's data objects notifies anyone of changes.
class DataObjectWithoutAdvise : public DataObject {
public:
    HResult d_advise(const FormatEtc*, std::uint32_t, Unknown*, std::uint32_t*) override { return kENotImpl; }
    HResult d_unadvise(std::uint32_t) override { return kENotImpl; }
    HResult enum_d_advise(Unknown**) override { return kENotImpl; }

protected:
    ~DataObjectWithoutAdvise() = default;
};

// The three IUnknown slots of an object with further interfaces: one override for every base's
// slot, running the identity's bodies.
#define COM_OBJECT_FORWARD_UNKNOWN                                                                    \
    ::korvane::win::HResult query_interface(const ::korvane::win::Guid* iid, void** out) override { \
        return com_query_interface(iid, out);                                                         \
    }                                                                                                  \
    std::uint32_t add_ref() override { return com_add_ref(); }                                        \
    std::uint32_t release() override { return com_release(); }

}  // namespace korvane::win
