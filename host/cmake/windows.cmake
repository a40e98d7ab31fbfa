# The Windows host without its window, cross-built with mingw-w64 (toolchain:
# cmake/mingw-w64.cmake): the core library, sarivo-pos-cmd.exe and the tests,
# which ctest runs under Wine. The libraries come from scripts/windows-deps,
# one prefix each, given as SARIVO_WIN_PREFIXES (scripts/build-windows does).

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)  # libz.a, not zlib1.dll
find_package(ZLIB REQUIRED)

function(sarivo_static_library name library header)
  find_library(${name}_LIBRARY NAMES ${library} REQUIRED NO_DEFAULT_PATH PATHS ${SARIVO_WIN_PREFIXES} PATH_SUFFIXES lib)
  find_path(${name}_INCLUDE ${header} REQUIRED NO_DEFAULT_PATH PATHS ${SARIVO_WIN_PREFIXES} PATH_SUFFIXES include)
  add_library(win::${name} STATIC IMPORTED)
  set_target_properties(win::${name} PROPERTIES IMPORTED_LOCATION ${${name}_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${${name}_INCLUDE})
endfunction()
sarivo_static_library(curl libcurl.a curl/curl.h)
sarivo_static_library(sqlite3 libsqlite3.a sqlite3.h)
sarivo_static_library(sodium libsodium.a sodium.h)
sarivo_static_library(spng libspng.a spng.h)
find_path(HTTPLIB_INCLUDE httplib.h REQUIRED NO_DEFAULT_PATH PATHS ${SARIVO_WIN_PREFIXES} PATH_SUFFIXES include)
set_target_properties(win::curl PROPERTIES INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
                      INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;OpenSSL::Crypto;ZLIB::ZLIB;ws2_32;crypt32;bcrypt;wldap32;winmm")
set_target_properties(win::sodium PROPERTIES INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
set_target_properties(win::spng PROPERTIES INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt user32 advapi32)

# nlohmann-json is header-only: its headers from the build machine's package,
# copied so that no other Linux header is on the Windows include path.
find_path(NLOHMANN_JSON_HOST_INCLUDE nlohmann/json.hpp REQUIRED NO_CMAKE_FIND_ROOT_PATH PATHS /usr/include)
file(COPY ${NLOHMANN_JSON_HOST_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/header-only)
add_library(win::json INTERFACE IMPORTED)
set_target_properties(win::json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/header-only)

add_library(sarivo_host_core STATIC ${SARIVO_CORE_SOURCES}
  src/platform/windows/win_text.cpp
  src/platform/windows/paths.cpp
  src/platform/windows/process.cpp
  src/platform/windows/files.cpp
  src/platform/windows/tcp.cpp
  src/platform/windows/trust.cpp
  src/platform/windows/url_scheme.cpp
  src/platform/windows/secret_store.cpp
  src/platform/windows/spooler.cpp
  src/platform/windows/single_instance.cpp
)
target_include_directories(sarivo_host_core PUBLIC src)
# Windows 10 and later; UNICODE: every Win32 call names its wide form anyway.
target_compile_definitions(sarivo_host_core PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
  WIN32_LEAN_AND_MEAN SARIVO_VERSION="${PROJECT_VERSION}" SARIVO_UPDATE_ENDPOINT="${SARIVO_UPDATE_ENDPOINT}"
  SARIVO_UPDATE_PUBKEY="${SARIVO_UPDATE_PUBKEY}" SARIVO_UPDATE_PLATFORM="${SARIVO_UPDATE_PLATFORM}"
  SARIVO_PORTABLE_BUILD=1)
target_link_libraries(sarivo_host_core PUBLIC win::curl win::sqlite3 win::sodium win::spng win::json
  OpenSSL::SSL OpenSSL::Crypto Threads::Threads credui winspool shell32 ole32 advapi32 user32 crypt32 ws2_32)

# The runner: wmain takes the command line as UTF-16, whatever the code page.
add_executable(sarivo-pos-cmd src/cli/main.cpp)
target_link_libraries(sarivo-pos-cmd PRIVATE sarivo_host_core)
target_link_options(sarivo-pos-cmd PRIVATE -municode)

if(SARIVO_BUILD_TESTS)
  add_library(sarivo_tlsgen STATIC ${CMAKE_SOURCE_DIR}/tools/tlsgen/tlsgen.cpp)
  target_include_directories(sarivo_tlsgen PUBLIC ${CMAKE_SOURCE_DIR}/tools/tlsgen)
  target_link_libraries(sarivo_tlsgen PUBLIC OpenSSL::SSL OpenSSL::Crypto)
  add_subdirectory(tests/windows)
endif()
