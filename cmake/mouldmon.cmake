# mm_library(NAME DIR [EXCLUDE file...]): a static library of every source in DIR
# (not recursive), with the project's common dependencies.
function(mm_library name dir)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c
                                   ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${dir}/${ex})
  endforeach()
  set(gen ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
  if(NOT EXISTS ${gen})
    file(WRITE ${gen} "// placeholder so that an empty folder still makes a library\n")
  endif()
  add_library(${name} STATIC ${srcs} ${gen})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${OpenCV_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network
                        Qt6::SerialPort ${OpenCV_LIBS} PkgConfig::GLOG PkgConfig::ALSA
                        PkgConfig::CJSON Threads::Threads)
endfunction()

# mm_tests(DIR [LIBS lib...]): one test executable per tst_*.cpp in DIR.
function(mm_tests dir)
  cmake_parse_arguments(A "" "" "LIBS;EXTRA" ${ARGN})
  file(GLOB tsts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(t ${tsts})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${dir}_${n})
    add_executable(${exe} ${t} ${A_EXTRA})
    target_link_libraries(${exe} PRIVATE Qt6::Test mm_testcommon ${A_LIBS})
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MM_BUILD_DIR=${CMAKE_BINARY_DIR};MM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                         TIMEOUT 600)
  endforeach()
endfunction()
