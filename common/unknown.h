// Reference-counted interfaces: IUnknown, the per-object counter and a
// smart pointer. Interface operations never let exceptions cross them.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "common/types.h"

struct IUnknown {
  static constexpr GUID kIid = IID_IUnknown;
  // On success *out carries a reference that the receiver must release.
  virtual HRESULT QueryInterface(REFIID iid, void **out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual ~IUnknown() = default;
};

// Holds the reference count of one object.
class CMyUnknownImp {
 public:
  // Starts at zero, so a new object is unowned until the first AddRef, for instance by the
  // CMyComPtr that takes it.
  std::atomic<uint32_t> RefCount_{0};
  CMyUnknownImp() = default;
  CMyUnknownImp(const CMyUnknownImp &) = delete;
  CMyUnknownImp &operator=(const CMyUnknownImp &) = delete;
};

// Each interface names its identifier as a static member.
#define Z7_IFACE_IID(group, iface) static constexpr GUID kIid = MakeIid(group, iface);

// Implements QueryInterface/AddRef/Release. `first` is the face returned
// for IUnknown; the remaining arguments are further faces answered.
#define Z7_QI_ENTRY(I)                        \
  if (iid == I::kIid) {                       \
    *out = static_cast<I *>(this);            \
    AddRef();                                 \
    return S_OK;                              \
  }
// The class needs a RefCount_ member, as CMyUnknownImp has, and its objects must come from new,
// because the last Release deletes them. The count is kept in a local since the member is gone
// after the delete.
#define Z7_COM_ADDREF_RELEASE                                   \
  uint32_t AddRef() override { return ++RefCount_; }           \
  uint32_t Release() override {                                 \
    const uint32_t left = --RefCount_;                          \
    if (left == 0)                                              \
      delete this;                                              \
    return left;                                                \
  }
// Leaves the function body open; Z7_COM_QI_END must close it. The cast goes through first because
// a class with several interfaces has several IUnknown bases, and a direct cast would be
// ambiguous. One fixed face also gives the same IUnknown pointer on each query.
#define Z7_COM_QI_BEGIN(first)                                  \
  HRESULT QueryInterface(REFIID iid, void **out) override {     \
    *out = nullptr;                                             \
    if (iid == IID_IUnknown) {                                  \
      *out = static_cast<IUnknown *>(static_cast<first *>(this)); \
      AddRef();                                                 \
      return S_OK;                                              \
    }
// Reached when no entry matched; *out is still null then.
#define Z7_COM_QI_END   \
  return E_NOINTERFACE; \
  }

// Common case: IUnknown answered by the first face, plus the listed faces.
#define Z7_COM_UNKNOWN_IMP_0(first) \
  Z7_COM_QI_BEGIN(first)            \
  Z7_COM_QI_END                     \
  Z7_COM_ADDREF_RELEASE
// i1 is named twice: once to answer IUnknown, once for its own identifier.
#define Z7_COM_UNKNOWN_IMP_1(i1) \
  Z7_COM_QI_BEGIN(i1)            \
  Z7_QI_ENTRY(i1)                \
  Z7_COM_QI_END                  \
  Z7_COM_ADDREF_RELEASE
#define Z7_COM_UNKNOWN_IMP_2(i1, i2) \
  Z7_COM_QI_BEGIN(i1)                \
  Z7_QI_ENTRY(i1)                    \
  Z7_QI_ENTRY(i2)                    \
  Z7_COM_QI_END                      \
  Z7_COM_ADDREF_RELEASE
#define Z7_COM_UNKNOWN_IMP_3(i1, i2, i3) \
  Z7_COM_QI_BEGIN(i1)                    \
  Z7_QI_ENTRY(i1)                        \
  Z7_QI_ENTRY(i2)                        \
  Z7_QI_ENTRY(i3)                        \
  Z7_COM_QI_END                          \
  Z7_COM_ADDREF_RELEASE
#define Z7_COM_UNKNOWN_IMP_4(i1, i2, i3, i4) \
  Z7_COM_QI_BEGIN(i1)                        \
  Z7_QI_ENTRY(i1)                            \
  Z7_QI_ENTRY(i2)                            \
  Z7_QI_ENTRY(i3)                            \
  Z7_QI_ENTRY(i4)                            \
  Z7_COM_QI_END                              \
  Z7_COM_ADDREF_RELEASE

// Owning smart pointer for reference-counted interfaces.
template <class T>
class CMyComPtr {
 public:
  CMyComPtr() = default;
  // Adds a reference of its own: a new object goes from 0 to 1. For a pointer that already carries
  // a reference to hand over, use Attach.
  CMyComPtr(T *p) : p_(p) {  // NOLINT: implicit by design, like a raw pointer
    if (p_)
      p_->AddRef();
  }
  CMyComPtr(const CMyComPtr &o) : CMyComPtr(o.p_) {}
  // The reference changes hands, so the count stays as it is.
  CMyComPtr(CMyComPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~CMyComPtr() {
    if (p_)
      p_->Release();
  }
  CMyComPtr &operator=(T *p) {
    // Adding before releasing matters when p is the object already held: a count of 1 goes to 2
    // and back to 1, instead of reaching 0 and deleting it.
    if (p)
      p->AddRef();
    if (p_)
      p_->Release();
    p_ = p;
    return *this;
  }
  CMyComPtr &operator=(const CMyComPtr &o) { return *this = o.p_; }
  CMyComPtr &operator=(CMyComPtr &&o) noexcept {
    // Plain &o would call the overloaded operator below, which releases what the pointer holds.
    if (this != std::addressof(o)) {
      if (p_)
        p_->Release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Release() {
    if (p_) {
      T *p = p_;
      // Cleared before the call, so code run by the object's destructor finds this pointer already
      // empty.
      p_ = nullptr;
      p->Release();
    }
  }
  // Takes over the caller's reference without AddRef.
  void Attach(T *p) {
    Release();
    p_ = p;
  }
  // The caller receives the reference and must release it.
  T *Detach() { return std::exchange(p_, nullptr); }
  T *operator->() const { return p_; }
  operator T *() const { return p_; }  // NOLINT
  // Drops the old object first, since the callee overwrites p_ directly. What it writes must
  // already carry a reference, which this pointer then owns.
  T **operator&() {                   // NOLINT: out-parameter form
    Release();
    return &p_;
  }
  // Queries the held object for another interface.
  template <class Q>
  HRESULT QueryInterface(CMyComPtr<Q> &out) const {
    out.Release();
    if (!p_)
      return E_NOINTERFACE;
    Q *q = nullptr;
    const HRESULT res = p_->QueryInterface(Q::kIid, reinterpret_cast<void **>(&q));
    // The query has already counted q, so Attach avoids a second AddRef. If q stayed null, out
    // ends up empty.
    out.Attach(q);
    return res;
  }

 private:
  T *p_ = nullptr;
};
