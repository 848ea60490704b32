# Makes the Debian package in a build folder of its own, configured with the
# fault point off (the programs a user installs never carry it), and copies the
# .deb into OUT.
#   cmake -DSOURCE=... -DBINARY=... -DOUT=... [-DBUILD_TYPE=...] -P package_build.cmake
foreach(v SOURCE BINARY OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "package_build.cmake needs -D${v}=")
  endif()
endforeach()
if(NOT BUILD_TYPE)
  set(BUILD_TYPE RelWithDebInfo)
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DDEMOVIA_FAULT_POINT=OFF -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the package's build folder could not be configured")
endif()
# The package target builds everything first; the old .deb goes so that only this one is copied.
file(GLOB old ${BINARY}/demovia_*.deb)
if(old)
  file(REMOVE ${old})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target package RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the package could not be made")
endif()
file(GLOB debs ${BINARY}/demovia_*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${BINARY}, found: ${debs}")
endif()
file(COPY ${debs} DESTINATION ${OUT})
message(STATUS "Package: ${OUT}/demovia_*.deb (from ${debs})")
