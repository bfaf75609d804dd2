# Every outside library the project uses, each found here once. A missing one stops
# the configure step with the Debian package to install (scripts/setup-deps installs them all).
find_package(PkgConfig)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
endif()

macro(vorn_pkg target module debian)
  pkg_check_modules(_vorn_${target} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT _vorn_${target}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${debian} (or run scripts/setup-deps)")
  endif()
  add_library(vorn::${target} ALIAS PkgConfig::_vorn_${target})
endmacro()

vorn_pkg(lua      lua5.1     liblua5.1-0-dev)
vorn_pkg(deflate  libdeflate libdeflate-dev)
vorn_pkg(curl     libcurl    libcurl4-openssl-dev)
vorn_pkg(jsoncpp  jsoncpp    libjsoncpp-dev)
vorn_pkg(png      libpng     libpng-dev)
vorn_pkg(jpeg     libjpeg    libjpeg62-turbo-dev)
vorn_pkg(freetype freetype2  libfreetype-dev)
vorn_pkg(harfbuzz harfbuzz   libharfbuzz-dev)
vorn_pkg(fontconfig fontconfig libfontconfig-dev)
vorn_pkg(expat    expat      libexpat1-dev)
vorn_pkg(zip      libzip     libzip-dev)
vorn_pkg(egl      egl        libegl-dev)
vorn_pkg(gles1    glesv1_cm  libgles-dev)
# The desktop runner's window and sound (the engine plays sounds through SDL2_mixer).
vorn_pkg(sdl2       sdl2       libsdl2-dev)
vorn_pkg(sdl2_mixer SDL2_mixer libsdl2-mixer-dev)
# The demo's music is encoded to Ogg Vorbis at build time.
find_program(VORN_OGGENC oggenc)
if(NOT VORN_OGGENC)
  message(FATAL_ERROR "oggenc not found: install the Debian package vorbis-tools (or run scripts/setup-deps)")
endif()

find_package(ZLIB)
if(NOT ZLIB_FOUND)
  message(FATAL_ERROR "zlib not found: install the Debian package zlib1g-dev")
endif()
find_package(OpenSSL)
if(NOT OPENSSL_FOUND)
  message(FATAL_ERROR "OpenSSL not found: install the Debian package libssl-dev")
endif()
find_package(Threads REQUIRED)

set(JAVA_HOME_HINT /usr/lib/jvm/java-17-openjdk-amd64)
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS ${JAVA_HOME_HINT})
  set(JAVA_HOME ${JAVA_HOME_HINT})
endif()
find_package(Java 17 COMPONENTS Development)
find_package(JNI 17)
if(NOT Java_FOUND OR NOT JNI_FOUND)
  message(FATAL_ERROR "JDK 17 not found: install the Debian package openjdk-17-jdk-headless")
endif()
include(UseJava)
# The VM itself, for programs that start one through the invocation API (the runner, JNI tests).
add_library(vorn_jvm INTERFACE)
target_link_libraries(vorn_jvm INTERFACE ${JAVA_JVM_LIBRARY})
target_include_directories(vorn_jvm SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
add_library(vorn::jvm ALIAS vorn_jvm)

# Debian builds cpp-httplib as a library with OpenSSL, zlib and brotli support compiled in; its
# header declares different members depending on those switches, so users must see the same
# definitions (pkg-config carries them).
vorn_pkg(httplib  cpp-httplib libcpp-httplib-dev)
# The dev server's publisher store on disk (vorn-devserver --db).
vorn_pkg(sqlite   sqlite3     libsqlite3-dev)

if(VORN_BUILD_TESTS)
  # The windowed tests drive Xvfb through the X test extension.
  vorn_pkg(x11  x11  libx11-dev)
  vorn_pkg(xtst xtst libxtst-dev)
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install the Debian packages libgtest-dev and libgmock-dev")
  endif()
endif()
if(VORN_BUILD_BENCH)
  find_package(benchmark)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "Google Benchmark not found: install the Debian package libbenchmark-dev")
  endif()
endif()

# What the engine links: GL, images, fonts and text shaping, files, the interpreter.
add_library(vorn_deps_engine INTERFACE)
target_link_libraries(vorn_deps_engine INTERFACE
  vorn::egl vorn::gles1 vorn::sdl2_mixer vorn::sdl2 vorn::png vorn::jpeg vorn::freetype vorn::harfbuzz vorn::fontconfig vorn::expat vorn::zip vorn::lua
  ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
add_library(vorn::deps_engine ALIAS vorn_deps_engine)

# What the system links on top of the engine.
add_library(vorn_deps_system INTERFACE)
target_link_libraries(vorn_deps_system INTERFACE
  vorn::deps_engine vorn::curl vorn::jsoncpp vorn::deflate OpenSSL::Crypto)
target_include_directories(vorn_deps_system SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
add_library(vorn::deps_system ALIAS vorn_deps_system)
