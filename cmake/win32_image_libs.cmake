# zlib, libpng, giflib, libimagequant and libdeflate for flic.exe, compiled
# from the Debian source packages that scripts/setup unpacks into
# FLIC_IMAGE_SOURCES (Debian ships none of them for MinGW). Each becomes a
# static library standing for the one the native build links: flic_zlib,
# flic_png, flic_gif, flic_imagequant, flic_deflate. FLIC_IMAGE_LIBS is set
# when all five are there; libjpeg-turbo and libwebp, when there too, add
# JPEG and WebP (see the end).
set(FLIC_IMAGE_SOURCES "/var/cache/flicfilter/sources" CACHE PATH
    "Unpacked Debian sources of zlib, libpng, giflib, libimagequant, libdeflate, libjpeg-turbo and libwebp")

function(flic_find_source var package)
  file(GLOB found LIST_DIRECTORIES true "${FLIC_IMAGE_SOURCES}/${package}-[0-9]*")
  list(FILTER found EXCLUDE REGEX "\\.(dsc|tar\\..*)$")
  list(SORT found)
  list(POP_BACK found dir)
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()

flic_find_source(ZLIB_DIR zlib)
flic_find_source(PNG_DIR libpng1.6)
flic_find_source(GIF_DIR giflib)
flic_find_source(LIQ_DIR libimagequant)
flic_find_source(DEFLATE_DIR libdeflate)
set(FLIC_IMAGE_LIBS OFF)
if(NOT ZLIB_DIR OR NOT PNG_DIR OR NOT GIF_DIR OR NOT LIQ_DIR OR NOT DEFLATE_DIR)
  message(STATUS "flic.exe without PNG and GIF: no sources in ${FLIC_IMAGE_SOURCES} (run scripts/setup)")
  return()
endif()

# Their own code, built as their own builds do, without our warnings.
function(flic_source_library name dir)
  list(TRANSFORM ARGN PREPEND "${dir}/")
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} SYSTEM PUBLIC ${dir})
  set_target_properties(${name} PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -O2 -w)
endfunction()

flic_source_library(flic_zlib ${ZLIB_DIR} adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c
                    gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)

# pnglibconf.h: the default configuration libpng ships prebuilt; no
# hardware-specific filter code (it only speeds up reading).
configure_file(${PNG_DIR}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/image-libs/pnglibconf.h COPYONLY)
flic_source_library(flic_png ${PNG_DIR} png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c
                    pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
target_include_directories(flic_png SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/image-libs)
target_compile_definitions(flic_png PRIVATE PNG_INTEL_SSE_OPT=0)
target_link_libraries(flic_png PUBLIC flic_zlib)

flic_source_library(flic_gif ${GIF_DIR} dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c
                    openbsd-reallocarray.c quantize.c)

# As Debian builds it on amd64 (SSE), but single-threaded: no OpenMP.
flic_source_library(flic_imagequant ${LIQ_DIR} blur.c kmeans.c libimagequant.c mediancut.c mempool.c
                    nearest.c pam.c)
target_compile_definitions(flic_imagequant PRIVATE USE_SSE=1 NDEBUG)
target_compile_options(flic_imagequant PRIVATE -O3 -msse2 -mfpmath=sse -fno-math-errno)

# The compressor and the checksums the PNG writer calls, as its Makefile
# builds them: the same code, and so the same bytes, as Debian's library.
flic_source_library(flic_deflate ${DEFLATE_DIR} lib/deflate_compress.c lib/zlib_compress.c lib/adler32.c
                    lib/crc32.c lib/utils.c lib/x86/cpu_features.c)
target_compile_options(flic_deflate PRIVATE -fomit-frame-pointer)

set(FLIC_IMAGE_LIBS ON)

# libjpeg-turbo (without its SIMD code, which needs nasm) and libwebp, for
# JPEG input and WebP input and output; flic.exe says a format is not built
# in when its sources are missing. FLIC_WIN32_FORMAT_* name what was found.
flic_find_source(JPEG_DIR libjpeg-turbo)
flic_find_source(WEBP_DIR libwebp)
set(FLIC_WIN32_FORMAT_TARGETS "")
set(FLIC_WIN32_FORMAT_DEFINES "")
# libjpeg-turbo's configured headers, as its own build makes them for a
# 32-bit MinGW target; a function, so the template's names stay in it.
function(flic_jpeg_headers dir out)
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" VERSION "${dir}")
  string(REPLACE "." ";" parts "${VERSION}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "${major} * 1000000 + ${minor} * 1000 + ${patch}")
  set(JPEG_LIB_VERSION 62)
  set(C_ARITH_CODING_SUPPORTED 1)
  set(D_ARITH_CODING_SUPPORTED 1)
  set(MEM_SRCDST_SUPPORTED 1)
  set(BITS_IN_JSAMPLE 8)
  set(BUILD flic)
  set(INLINE "__inline__ __attribute__((always_inline))")
  set(THREAD_LOCAL "__thread")
  set(CMAKE_PROJECT_NAME libjpeg-turbo)
  set(SIZE_T 4)
  set(HAVE_BUILTIN_CTZL 1)
  set(COPYRIGHT_YEAR 2022)
  foreach(header jconfig jconfigint jversion)
    configure_file(${dir}/${header}.h.in ${out}/${header}.h)
  endforeach()
endfunction()

if(JPEG_DIR)
  flic_jpeg_headers(${JPEG_DIR} ${CMAKE_BINARY_DIR}/jpeg-lib)
  flic_source_library(flic_jpeg ${JPEG_DIR} jcapimin.c jcapistd.c jccoefct.c jccolor.c jcdctmgr.c jchuff.c
    jcicc.c jcinit.c jcmainct.c jcmarker.c jcmaster.c jcomapi.c jcparam.c jcphuff.c jcprepct.c jcsample.c
    jctrans.c jdapimin.c jdapistd.c jdatadst.c jdatasrc.c jdcoefct.c jdcolor.c jddctmgr.c jdhuff.c jdicc.c
    jdinput.c jdmainct.c jdmarker.c jdmaster.c jdmerge.c jdphuff.c jdpostct.c jdsample.c jdtrans.c jerror.c
    jfdctflt.c jfdctfst.c jfdctint.c jidctflt.c jidctfst.c jidctint.c jidctred.c jquant1.c jquant2.c jutils.c
    jmemmgr.c jmemnobs.c jaricom.c jcarith.c jdarith.c jsimd_none.c)
  target_include_directories(flic_jpeg SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/jpeg-lib)
  list(APPEND FLIC_WIN32_FORMAT_TARGETS flic_jpeg)
  list(APPEND FLIC_WIN32_FORMAT_DEFINES FLIC_HAVE_JPEG=1)
endif()
if(WEBP_DIR)
  # Plain C (no SSE2 on i686 without -msse2) and no threads of its own.
  file(GLOB WEBP_FILES RELATIVE ${WEBP_DIR} ${WEBP_DIR}/src/dec/*.c ${WEBP_DIR}/src/demux/*.c
       ${WEBP_DIR}/src/dsp/*.c ${WEBP_DIR}/src/enc/*.c ${WEBP_DIR}/src/mux/*.c ${WEBP_DIR}/src/utils/*.c
       ${WEBP_DIR}/sharpyuv/*.c)
  flic_source_library(flic_webp ${WEBP_DIR} ${WEBP_FILES})
  target_include_directories(flic_webp SYSTEM PUBLIC ${WEBP_DIR}/src ${WEBP_DIR})
  list(APPEND FLIC_WIN32_FORMAT_TARGETS flic_webp)
  list(APPEND FLIC_WIN32_FORMAT_DEFINES FLIC_HAVE_WEBP=1)
endif()
