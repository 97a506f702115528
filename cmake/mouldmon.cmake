# The layers of src/, bottom up (tools/check-layers reads the order here). A
# library sees only the folders at or below its own: its include root under
# build/include/<library> holds links to those folders and no others, so an
# include of a layer above fails to compile.
set(MM_LAYERS base vision/imaging platform store ui io link vision
    cycle/sound cycle/records cycle/statistics cycle/files cycle/inspection cycle/engines cycle/window
    setup settings app)

# mm_include_root(NAME LAYER): makes build/include/NAME with links to LAYER
# and every layer below it; sets NAME_ROOT in the caller.
function(mm_include_root name layer)
  list(FIND MM_LAYERS ${layer} top)
  if(top LESS 0)
    message(FATAL_ERROR "${layer} is not a layer (cmake/mouldmon.cmake MM_LAYERS)")
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  set(visible)
  foreach(i RANGE ${top})
    list(GET MM_LAYERS ${i} l)
    list(APPEND visible ${l})
  endforeach()
  foreach(l ${visible})
    # A sub-folder layer (vision/imaging) on its own only where its parent
    # folder is not visible as a whole.
    get_filename_component(up ${l} DIRECTORY)
    if(up AND up IN_LIST visible)
      continue()
    endif()
    get_filename_component(parent ${root}/${l} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${l} AND NOT IS_SYMLINK ${root}/${l})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${l} ${root}/${l} SYMBOLIC)
    endif()
  endforeach()
  set(${name}_ROOT ${root} PARENT_SCOPE)
endfunction()

# mm_library(NAME LAYER [EXCLUDE file...] [LIBS lib...]): a static library of
# every source in src/LAYER (not recursive), seeing LAYER and the layers below
# it, linked with LIBS (the libraries below it that it uses, and the
# packages it uses).
function(mm_library name layer)
  cmake_parse_arguments(A "" "" "EXCLUDE;LIBS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${layer})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${dir}/${ex})
  endforeach()
  set(gen ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
  if(NOT EXISTS ${gen})
    file(WRITE ${gen} "// placeholder so that an empty folder still makes a library\n")
  endif()
  mm_include_root(${name} ${layer})
  add_library(${name} STATIC ${srcs} ${gen})
  target_include_directories(${name} PUBLIC ${${name}_ROOT})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# mm_tests(DIR [LIBS lib...] [EXTRA file...]): one test executable per
# tst_*.cpp in DIR, linked with LIBS (its folder's library and what the test
# itself uses from below it) and the test folder helpers.
function(mm_tests dir)
  cmake_parse_arguments(A "" "" "LIBS;EXTRA" ${ARGN})
  file(GLOB tsts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(t ${tsts})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${dir}_${n})
    add_executable(${exe} ${t} ${A_EXTRA})
    target_link_libraries(${exe} PRIVATE Qt6::Test mm_testcommon ${A_LIBS})
    add_test(NAME ${exe} COMMAND ${exe})
    # Time-outs (the test's and each function's) only for a hung test: a
    # busy machine may take long.
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MM_BUILD_DIR=${CMAKE_BINARY_DIR};MM_SOURCE_DIR=${CMAKE_SOURCE_DIR};QTEST_FUNCTION_TIMEOUT=1500000"
                         TIMEOUT 1500)
  endforeach()
endfunction()
