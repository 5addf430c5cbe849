// Reference counting and interface-query plumbing shared by our COM-style objects.
// Plug-in classes derive from the base classes in this folder and never implement
// queryInterface, addRef or release themselves.
#pragma once

#include "vst3/FUnknown.h"

#include <atomic>
#include <cstring>

namespace vst3 {

// Owns the reference count; the object deletes itself when the last reference goes.
class FObject {
  public:
    FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;
    virtual ~FObject() = default;

    uint32 addReference() { return ++refCount_; }
    uint32 releaseReference() {
        const uint32 left = --refCount_;
        if (left == 0)
            delete this;
        return left;
    }
    uint32 referenceCount() const { return refCount_.load(); }

    // Class name for type queries, and whether the object is of (or derives from) a class name.
    virtual const char* isA() const { return "FObject"; }
    virtual bool isTypeOf(const char* name) const { return std::strcmp(name, "FObject") == 0; }

  private:
    std::atomic<uint32> refCount_{1};
};

// Answers *obj := static_cast<I*>(self) with one more reference when iid is I's ID.
template <class I, class T> bool queryAs(T* self, const char* iid, void** obj) {
    if (!uidEqual(iid, I::iid))
        return false;
    *obj = static_cast<I*>(self);
    static_cast<I*>(self)->addRef();
    return true;
}

// Implements addRef and release, two of the three FUnknown methods, for a class with a single
// interface base (and FObject) by forwarding to FObject's counter; the class writes its own
// queryInterface.
#define VST3_REFCOUNT_METHODS                                                                                \
    uint32 VST3_API addRef() override {                                                                      \
        return addReference();                                                                               \
    }                                                                                                        \
    uint32 VST3_API release() override {                                                                     \
        return releaseReference();                                                                           \
    }

// Holds one reference to an FUnknown-derived interface and releases it on destruction.
template <class I> class IPtr {
  public:
    IPtr() = default;
    explicit IPtr(I* p, bool addRef = true) : p_(p) {
        if (p_ && addRef)
            p_->addRef();
    }
    IPtr(const IPtr& o) : IPtr(o.p_) {}
    IPtr& operator=(const IPtr& o) {
        reset(o.p_);
        return *this;
    }
    ~IPtr() { reset(nullptr); }
    void reset(I* p) {
        if (p)
            p->addRef();
        if (p_)
            p_->release();
        p_ = p;
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Queries 'unknown' for I; empty when it does not answer.
    static IPtr query(FUnknown* unknown) {
        IPtr out;
        void* obj = nullptr;
        if (unknown && unknown->queryInterface(I::iid, &obj) == kResultOk && obj)
            out.p_ = static_cast<I*>(obj);
        return out;
    }

  private:
    I* p_ = nullptr;
};

} // namespace vst3
