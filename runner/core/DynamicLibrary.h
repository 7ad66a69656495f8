// A system library opened on first use instead of linked (libzip, OpenSSL, libcurl, FFmpeg): a
// linked library is loaded and relocated before every start, and every library loaded later looks
// its symbols up past it, although most runs never call it.
#pragma once

// A member holding a pointer to the library's function `name`, typed as its header declares it,
// for the structures of entries (expanded from a list: X(name) ...).
#define QZ_DYNAMIC_LIBRARY_ENTRY(name) decltype(&::name) name = nullptr;
// Binds that member (from the same list) of `entries` in `library`, inside a bindAll below.
#define QZ_DYNAMIC_LIBRARY_BIND(name) library.Bind(#name, entries.name);

// A version macro of a library's header as text, for the soname of the major version the runner
// was built against: "libssl.so." QZ_SONAME_VERSION(OPENSSL_VERSION_MAJOR).
#define QZ_SONAME_VERSION_TEXT(x) #x
#define QZ_SONAME_VERSION(x) QZ_SONAME_VERSION_TEXT(x)

// One opening: the library and whether every entry asked for was found.
class DynamicLibrary {
 public:
  explicit DynamicLibrary(const char* name);
  bool Opened() const { return m_library != nullptr; }
  // Sets slot to the entry called name (null when the library lacks it).
  template <typename F>
  void Bind(const char* name, F& slot) {
    slot = reinterpret_cast<F>(Find(name));
  }
  // Sets slot to the entry called name, or leaves it as it is when the library lacks it: an entry
  // of later versions the caller can do without, which does not count against Complete().
  template <typename F>
  void BindOptional(const char* name, F& slot) {
    if (void* entry = FindOptional(name)) slot = reinterpret_cast<F>(entry);
  }
  // True when every entry bound with Bind was found; else says which was missing on the debug
  // console.
  bool Complete() const;

 private:
  void* Find(const char* name);
  void* FindOptional(const char* name);
  const char* m_name;
  void* m_library = nullptr;
  const char* m_missing = nullptr;  // the first entry not found
};

// Opens the library (soname, loaded with immediate binding, its symbols kept to itself) and hands
// it to bindAll, which binds the entries; true when it opened and has every entry bound. A failure
// is said on the debug console with the loader's reason ("Unable to load <name>: ..."). The
// library stays open. Callers keep the result, so that a library is opened once per process.
template <typename BindAll>
bool DynamicLibrary_Load(const char* name, BindAll bindAll) {
  DynamicLibrary library(name);
  if (!library.Opened()) return false;
  bindAll(library);
  return library.Complete();
}

// The structure of entries (Entries, of QZ_DYNAMIC_LIBRARY_ENTRY members) of the library, opened and
// bound by the first call from any thread (DynamicLibrary_Load, whose bindAll here also takes the
// structure: QZ_DYNAMIC_LIBRARY_BIND binds into `entries`); null, then and on every later call,
// when it did not open or lacks an entry. One call site per library: each keeps its own structure.
template <typename Entries, typename BindAll>
const Entries* DynamicLibrary_Open(const char* name, BindAll bindAll) {
  static Entries entries;
  static const bool loaded =
      DynamicLibrary_Load(name, [bindAll](DynamicLibrary& library) { bindAll(library, entries); });
  return loaded ? &entries : nullptr;
}
