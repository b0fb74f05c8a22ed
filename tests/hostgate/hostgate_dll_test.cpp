// The shipped hostgate.dll, end to end: a test host loads it the way a Flutter
// application does, registers it with a stand-in registrar, calls the channel
// "proxy" and reads the result back from the system's WinINet (under Wine in
// CI). Wine keeps the LAN connection's flags and server (reporting the flags
// as PROXY_TYPE_PROXY alone when the proxy is on) and mirrors them in the
// registry values ProxyEnable and ProxyServer; it does not keep the bypass
// list, so that is checked only where the system reports one.

#include <windows.h>
#include <wininet.h>

#include <flutter/encodable_value.h>
#include <flutter_standin_driver.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel_driver.h"
#include "codec_test_support.h"

namespace hostgate_test {
namespace {

// The one symbol the test host looks up, and the only name ExportedNames may report.
constexpr char kEntryPoint[] = "HostgateCApiRegisterWithRegistrar";
using RegisterFunction = void (*)(FlutterDesktopPluginRegistrarRef);

// Returns the running test executable's directory with its trailing separator, so the plugin is
// loaded from beside it. The buffer is resized to the length actually written. With no separator,
// npos + 1 wraps to 0 and the result is empty.
std::wstring ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Owns a loaded module.
class LoadedLibrary {
 public:
  // LOAD_WITH_ALTERED_SEARCH_PATH makes the loader resolve the DLL's own dependencies from the
  // DLL's directory. module_ stays null if loading fails, and SetUp asserts on that.
  explicit LoadedLibrary(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH)) {}
  ~LoadedLibrary() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  // Copying is deleted so that FreeLibrary runs exactly once per load.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Follows e_lfanew from the DOS header to the NT headers. The directory entry's VirtualAddress is
// relative to the module base, which is why callers add it to base.
const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.DataDirectory[entry];
}

// The names in a loaded module's export table.
std::vector<std::string> ExportedNames(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DATA_DIRECTORY& directory =
      Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  std::vector<std::string> names;
  // With no export table the list is empty, which fails the single-export check.
  if (directory.Size == 0) {
    return names;
  }
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
      base + directory.VirtualAddress);
  const auto* name_offsets =
      reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  // AddressOfNames holds NumberOfNames base-relative offsets, each pointing to a NUL-terminated
  // name.
  for (DWORD index = 0; index < exports->NumberOfNames; ++index) {
    names.emplace_back(reinterpret_cast<const char*>(base + name_offsets[index]));
  }
  // Unnamed exports count too.
  for (DWORD index = exports->NumberOfNames; index < exports->NumberOfFunctions;
       ++index) {
    // Each function slot past the named count adds a placeholder, so an extra export by ordinal
    // makes the list longer than the expected single name.
    names.emplace_back("#ordinal");
  }
  return names;
}

// The libraries a loaded module imports, in lower case.
std::vector<std::string> ImportedLibraries(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DATA_DIRECTORY& directory =
      Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  std::vector<std::string> libraries;
  const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
      base + directory.VirtualAddress);
  // The descriptor array ends at an entry whose Name is 0. A zero-sized import directory ends the
  // loop before any descriptor is read.
  for (; directory.Size != 0 && descriptor->Name != 0; ++descriptor) {
    std::string name(reinterpret_cast<const char*>(base + descriptor->Name));
    // Lower-casing makes the comparison with the lower-case names in the test independent of how
    // the import table spells them.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return static_cast<char>(std::tolower(c));
    });
    libraries.push_back(name);
  }
  return libraries;
}

// What WinINet reports for the LAN connection.
struct LanProxy {
  DWORD flags = 0;
  std::wstring server;
  // Empty means WinINet returned no bypass string, which is different from an empty one.
  std::optional<std::wstring> bypass;
};

// The strings WinINet returns from the query are freed with GlobalFree.
struct GlobalFreeDeleter {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using WinInetText = std::unique_ptr<wchar_t, GlobalFreeDeleter>;

LanProxy QueryLanProxy() {
  // The three options are fetched in one call. Their indexes (flags, server, bypass) are relied on
  // below.
  INTERNET_PER_CONN_OPTIONW options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  INTERNET_PER_CONN_OPTION_LISTW list = {};
  list.dwSize = sizeof list;
  list.dwOptionCount = 3;
  list.pOptions = options;
  DWORD size = sizeof list;
  // EXPECT keeps the function going on failure. The zero-initialised options then leave both
  // pointers null and the flags 0.
  EXPECT_TRUE(InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION,
                                   &list, &size));
  // WinINet allocated the strings; they are ours to free.
  const WinInetText server(options[1].Value.pszValue);
  const WinInetText bypass(options[2].Value.pszValue);
  LanProxy proxy;
  proxy.flags = options[0].Value.dwValue;
  if (server != nullptr) {
    proxy.server = server.get();
  }
  if (bypass != nullptr) {
    proxy.bypass = std::wstring(bypass.get());
  }
  return proxy;
}

// The test's own write of the LAN connection, to start from a known state.
void SetLanProxy(DWORD flags, const wchar_t* server) {
  std::wstring server_text(server);
  INTERNET_PER_CONN_OPTIONW options[2] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = flags;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  // The option points into server_text, which outlives the InternetSetOptionW call below.
  options[1].Value.pszValue = server_text.data();
  INTERNET_PER_CONN_OPTION_LISTW list = {};
  list.dwSize = sizeof list;
  list.dwOptionCount = 2;
  list.pOptions = options;
  // In a void helper, ASSERT returns only from this function. The calling SetUp or TearDown
  // carries on.
  ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION,
                                 &list, sizeof list));
}

// The registry values WinINet keeps beside the per-connection settings.
struct RegistryProxy {
  DWORD enable = 0;
  std::wstring server;
};

// ProxyEnable must exist, or the expectation fails. ProxyServer is optional and stays empty when
// it is absent.
RegistryProxy ReadRegistryProxy() {
  constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  RegistryProxy proxy;
  DWORD size = sizeof proxy.enable;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"ProxyEnable",
                         RRF_RT_REG_DWORD, nullptr, &proxy.enable, &size),
            ERROR_SUCCESS);
  // The size is in bytes. A value longer than 512 wide characters makes RegGetValueW fail, so
  // server stays empty and the comparison fails.
  wchar_t server[512] = {};
  size = sizeof server;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"ProxyServer", RRF_RT_REG_SZ,
                   nullptr, server, &size) == ERROR_SUCCESS) {
    proxy.server = server;
  }
  return proxy;
}

// Proxy on means: the PROXY_TYPE_PROXY bit set, the server matching, the bypass matching only when
// WinINet reports one, and the registry mirroring it with ProxyEnable 1.
void ExpectProxyOn(const wchar_t* server, const wchar_t* bypass) {
  const LanProxy lan = QueryLanProxy();
  EXPECT_NE(lan.flags & PROXY_TYPE_PROXY, 0u) << "flags " << lan.flags;
  EXPECT_EQ(lan.server, server);
  if (lan.bypass.has_value()) {
    EXPECT_EQ(*lan.bypass, bypass);
  }
  const RegistryProxy registry = ReadRegistryProxy();
  EXPECT_EQ(registry.enable, 1u);
  EXPECT_EQ(registry.server, server);
}

// Direct means the proxy bit is clear and the direct bit set, while the server value stays as it
// was last written. The registry shows ProxyEnable 0 with that server.
void ExpectDirect(const wchar_t* server) {
  const LanProxy lan = QueryLanProxy();
  EXPECT_EQ(lan.flags & PROXY_TYPE_PROXY, 0u) << "flags " << lan.flags;
  EXPECT_NE(lan.flags & PROXY_TYPE_DIRECT, 0u) << "flags " << lan.flags;
  EXPECT_EQ(lan.server, server);
  const RegistryProxy registry = ReadRegistryProxy();
  EXPECT_EQ(registry.enable, 0u);
  EXPECT_EQ(registry.server, server);
}

// Written at both setup and teardown. Finding direct access with this server still in place shows
// the plugin wrote nothing.
constexpr wchar_t kUnrelatedServer[] = L"192.0.2.1:1";

class HostgateDllTest : public ::testing::Test {
 protected:
  // The known direct state is written before the plugin is registered, so every expectation starts
  // from it.
  void SetUp() override {
    SetLanProxy(PROXY_TYPE_DIRECT, kUnrelatedServer);
    ASSERT_NE(plugin_.get(), nullptr) << "hostgate.dll did not load";
    // Casting through void* converts GetProcAddress's function pointer to the registration
    // signature.
    register_ = reinterpret_cast<RegisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(plugin_.get(), kEntryPoint)));
    ASSERT_NE(register_, nullptr);
    registrar_ = FlutterStandinCreateRegistrar();
    register_(registrar_);
  }
  void TearDown() override {
    // Null when the test already destroyed the registrar itself.
    if (registrar_ != nullptr) {
      FlutterStandinDestroyRegistrar(registrar_);
    }
    // Leave the prefix as it was found: direct access.
    SetLanProxy(PROXY_TYPE_DIRECT, kUnrelatedServer);
  }

  // Every call to the plugin must be answered exactly once, and Send checks that for each test.
  Delivery Send(const Bytes& message) {
    const Delivery delivery = Deliver(registrar_, "proxy", message);
    EXPECT_EQ(delivery.responses, 1);
    return delivery;
  }

  // Loaded when the fixture is constructed, before SetUp runs. Freed when the fixture is
  // destroyed, after TearDown has already destroyed the registrar.
  LoadedLibrary plugin_{ProgramDirectory() + L"hostgate.dll"};
  RegisterFunction register_ = nullptr;
  FlutterDesktopPluginRegistrarRef registrar_ = nullptr;
};

// The reply the plugin tests read as success carrying true.
const Bytes kTrueReply = {0x00, 0x01};

// Exactly one named export and no ordinal-only ones.
TEST_F(HostgateDllTest, ExportsOnlyTheRegistrationEntryPoint) {
  EXPECT_EQ(ExportedNames(plugin_.get()), std::vector<std::string>{kEntryPoint});
}

TEST_F(HostgateDllTest, CarriesItsRuntimeAndImportsOnlySystemAndEmbedding) {
  const std::vector<std::string> imports = ImportedLibraries(plugin_.get());
  // The embedding and the system networking and RAS libraries must be imported.
  for (const char* needed : {"flutter_windows.dll", "wininet.dll", "rasapi32.dll"}) {
    EXPECT_NE(std::find(imports.begin(), imports.end(), needed), imports.end())
        << needed;
  }
  // None of the MinGW runtime DLLs may be imported, so the plugin loads without them beside it.
  for (const char* runtime :
       {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}) {
    EXPECT_EQ(std::find(imports.begin(), imports.end(), runtime), imports.end())
        << runtime;
  }
}

TEST_F(HostgateDllTest, StartProxyAndStopProxySwitchTheSystemProxy) {
  EXPECT_EQ(Send(EncodeCall("StartProxy",
                            StartArguments(7890, {"localhost", "127.0.0.1"})))
                .reply,
            kTrueReply);
  ExpectProxyOn(L"127.0.0.1:7890", L"localhost;127.0.0.1");

  // Direct access again; the server stays as StartProxy wrote it.
  EXPECT_EQ(Send(EncodeCall("StopProxy")).reply, kTrueReply);
  ExpectDirect(L"127.0.0.1:7890");
}

TEST_F(HostgateDllTest, OtherCallsAreRefusedAndChangeNothing) {
  // An unknown method and a wrong-case name both get the empty, not-implemented reply.
  EXPECT_TRUE(Send(EncodeCall("Nope")).reply.empty());
  EXPECT_TRUE(
      Send(EncodeCall("startproxy", StartArguments(7890, {"localhost"}))).reply.empty());

  ::testing::internal::CaptureStderr();
  // These bytes are not a method call. The wrapper logs the exact line below to stderr and answers
  // with an empty reply.
  const Delivery malformed = Send(Bytes{0xFF, 0x00});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Unable to construct method call from message on channel proxy\n");
  EXPECT_TRUE(malformed.reply.empty());

  // The same map with port as an int64 is refused with "bad-arguments", because only an int32 port
  // is accepted.
  auto wide_port = StartArguments(7890, {"localhost"});
  std::get<flutter::EncodableMap>(*wide_port)[flutter::EncodableValue("port")] =
      flutter::EncodableValue(int64_t{7890});
  const Answer refused = DecodeAnswer(Send(EncodeCall("StartProxy", std::move(wide_port))).reply);
  EXPECT_EQ(refused.kind, Answer::Kind::kError);
  EXPECT_EQ(refused.code, "bad-arguments");

  // The unrelated server and direct access are still in place, so none of the refused calls wrote
  // anything.
  ExpectDirect(kUnrelatedServer);
}

TEST_F(HostgateDllTest, DestroyingTheRegistrarLeavesTheProxyAsSet) {
  EXPECT_EQ(Send(EncodeCall("StartProxy", StartArguments(7890, {}))).reply,
            kTrueReply);

  EXPECT_EQ(FlutterStandinDestroyRegistrar(registrar_), 0);
  const FlutterDesktopPluginRegistrarRef destroyed = registrar_;
  registrar_ = nullptr;
  // -1 shows that nothing listens on "proxy" any more, so this StopProxy never reaches the plugin.
  EXPECT_EQ(Deliver(destroyed, "proxy", EncodeCall("StopProxy")).responses, -1);

  // The proxy stays on after teardown, and the empty bypass list was written as an empty string.
  ExpectProxyOn(L"127.0.0.1:7890", L"");
}

}  // namespace
}  // namespace hostgate_test
