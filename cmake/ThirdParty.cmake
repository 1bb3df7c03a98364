# Third-party sources fetched by scripts/setup.sh into third_party/ (never committed).
set(QOVII_THIRD_PARTY ${CMAKE_SOURCE_DIR}/third_party)
if(NOT EXISTS ${QOVII_THIRD_PARTY}/tinycbor/.ok OR NOT EXISTS ${QOVII_THIRD_PARTY}/exprtk/.ok)
    message(FATAL_ERROR "third_party/ is missing: run scripts/setup.sh first")
endif()

set(_cbor ${QOVII_THIRD_PARTY}/tinycbor/src)
add_library(tinycbor STATIC
    ${_cbor}/cborparser.c
    ${_cbor}/cborencoder.c
    ${_cbor}/cborerrorstrings.c
    ${_cbor}/cborencoder_close_container_checked.c
    ${_cbor}/cborparser_dup_string.c)
target_include_directories(tinycbor SYSTEM PUBLIC ${_cbor})
target_compile_options(tinycbor PRIVATE -w)
# C sources: no moc step.
set_target_properties(tinycbor PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)

add_library(exprtk INTERFACE)
target_include_directories(exprtk SYSTEM INTERFACE ${QOVII_THIRD_PARTY}/exprtk)
target_compile_definitions(exprtk INTERFACE exprtk_disable_rtl_io_file)
