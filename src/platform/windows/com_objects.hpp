// COM for the WebView2 adapter: an owning pointer, the adapter's own objects (handlers and
// options) with their reference count, and the task-memory strings that the runtime hands over.
#pragma once

#include <windows.h>
// windows.h first
#include <objbase.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform::windows {

// An owning COM pointer.
template <typename T>
class com_ptr {
 public:
  com_ptr() = default;
  // Each copy holds its own reference. No move constructor is declared, so a moved com_ptr is
  // copied too, with its AddRef and later Release.
  com_ptr(const com_ptr& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  // The argument is already a counted copy; after the swap it carries the old pointer away and
  // releases it, so self-assignment works too.
  com_ptr& operator=(com_ptr other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~com_ptr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  // Takes over a reference the caller already has, without AddRef; share is for a borrowed pointer
  // and adds one.
  static com_ptr adopt(T* pointer) {
    com_ptr owned;
    owned.pointer_ = pointer;
    return owned;
  }
  static com_ptr share(T* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    return adopt(pointer);
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  // For out parameters: the held reference is released first, since the callee overwrites the
  // pointer.
  T** put() {
    *this = com_ptr();
    return &pointer_;
  }
  explicit operator bool() const { return pointer_ != nullptr; }
  template <typename U>
  com_ptr<U> query(const IID& iid) const {
    // Stays empty when this pointer is null or the interface is not supported; QueryInterface has
    // already counted the reference it returns.
    com_ptr<U> other;
    if (pointer_ != nullptr) pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

// IUnknown, once, for every object of the adapter's own: one interface besides IUnknown, a
// reference count that starts at one, and deletion at zero.
template <typename Interface>
class com_object : public Interface {
 public:
  explicit com_object(const IID& iid) : iid_(iid) {}
  com_object(const com_object&) = delete;
  com_object& operator=(const com_object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~com_object() = default;

 private:
  // Held by reference, so the IID passed in must outlive the object.
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

// One COM callback interface answered by a function.
template <typename Interface, typename... Args>
class callback final : public com_object<Interface> {
 public:
  callback(const IID& iid, std::function<HRESULT(Args...)> function)
      : com_object<Interface>(iid), function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::function<HRESULT(Args...)> function_;
};

// type_identity_t keeps the function out of template deduction, so a lambda can be passed and Args
// are named by the caller. The new object starts with one reference, hence adopt.
template <typename Interface, typename... Args>
com_ptr<Interface> make_callback(const IID& iid,
                                 std::type_identity_t<std::function<HRESULT(Args...)>> function) {
  return com_ptr<Interface>::adopt(new callback<Interface, Args...>(iid, std::move(function)));
}

// The receiver frees the copy with CoTaskMemFree; null means the allocation failed. The size
// includes the terminator: with a two-byte wchar_t, "abc" takes (3 + 1) * 2 = 8 bytes.
inline wchar_t* co_task_copy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Consumes the string: it is freed here and must not be used afterwards. Null gives empty text.
inline std::string take_co_task_string(wchar_t* text) {
  std::string result = text != nullptr ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return result;
}

inline std::wstring take_co_task_wide(wchar_t* text) {
  std::wstring result = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return result;
}

}  // namespace qelto::platform::windows
