# Built-in images: tools/imagegen writes the bridge firmware images, the parallel-bus mode
# blocks and the FPGA bitstreams (deterministic placeholders, or the real files of
# VEXA_FIRMWARE_DIR, checked) and an assembler file that embeds them into vexacore with .incbin
# under hidden symbols.
enable_language(ASM)

set(VEXA_FIRMWARE_DIR "" CACHE PATH
    "Folder of real images (fx2.hex, fx3.img, parmode_*.bin, *.bit) replacing the placeholders")

file(GLOB VEXA_IMAGEGEN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/imagegen/*.cpp)
add_executable(vexa_imagegen ${VEXA_IMAGEGEN_SOURCES})
vexa_set_warnings(vexa_imagegen)

set(VEXA_IMAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/images)
file(MAKE_DIRECTORY ${VEXA_IMAGE_DIR})
set(VEXA_IMAGE_NAMES fx2_table.bin fx3_boot.img
    parmode_init.bin parmode_init_qfast.bin parmode_init_qslow.bin
    parmode_0.bin parmode_1.bin parmode_2.bin parmode_3.bin parmode_4.bin
    parmode_5.bin parmode_6.bin parmode_7.bin parmode_8.bin parmode_9.bin
    e2v.bit pelda.bit imx428.bit imx428ec.bit imx455.bit)
set(VEXA_IMAGE_FILES)
foreach(name IN LISTS VEXA_IMAGE_NAMES)
  list(APPEND VEXA_IMAGE_FILES ${VEXA_IMAGE_DIR}/${name})
endforeach()
set(VEXA_IMAGE_ASM ${VEXA_IMAGE_DIR}/BuiltInImageData.S)

set(VEXA_IMAGEGEN_ARGS ${VEXA_IMAGE_DIR} ${VEXA_IMAGE_ASM})
set(VEXA_REAL_IMAGES)
if(VEXA_FIRMWARE_DIR)
  if(NOT IS_DIRECTORY ${VEXA_FIRMWARE_DIR})
    message(FATAL_ERROR "VEXA_FIRMWARE_DIR ${VEXA_FIRMWARE_DIR} is not a folder")
  endif()
  list(APPEND VEXA_IMAGEGEN_ARGS ${VEXA_FIRMWARE_DIR})
  foreach(name fx2.hex fx3.img parmode_init.bin parmode_init_qfast.bin parmode_init_qslow.bin
          parmode_0.bin parmode_1.bin parmode_2.bin parmode_3.bin parmode_4.bin
          parmode_5.bin parmode_6.bin parmode_7.bin parmode_8.bin parmode_9.bin
          e2v.bit pelda.bit imx428.bit imx428ec.bit imx455.bit)
    if(EXISTS ${VEXA_FIRMWARE_DIR}/${name})
      list(APPEND VEXA_REAL_IMAGES ${VEXA_FIRMWARE_DIR}/${name})
    else()
      message(WARNING "VEXA_FIRMWARE_DIR has no ${name}: its placeholder is embedded")
    endif()
  endforeach()
endif()

add_custom_command(
  OUTPUT ${VEXA_IMAGE_ASM} ${VEXA_IMAGE_FILES}
  COMMAND vexa_imagegen ${VEXA_IMAGEGEN_ARGS}
  DEPENDS vexa_imagegen ${VEXA_REAL_IMAGES}
  COMMENT "Generating the built-in images"
  VERBATIM)
set_source_files_properties(${VEXA_IMAGE_ASM} PROPERTIES
  GENERATED TRUE
  OBJECT_DEPENDS "${VEXA_IMAGE_FILES}")
target_sources(vexacore PRIVATE ${VEXA_IMAGE_ASM})

# HID and FTDI devices (external filter wheels): hidapi's hidraw back end, which leaves the
# kernel's drivers in place, and libftdi1.
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(LIBFTDI REQUIRED IMPORTED_TARGET libftdi1)
target_link_libraries(vexacore PUBLIC PkgConfig::HIDAPI PkgConfig::LIBFTDI)
