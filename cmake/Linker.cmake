# LLVM's lld links the eighty-odd executables (tests, tools) about three times faster than GNU ld,
# and linking is most of a build's tail. GNU ld stays where lld is missing.
find_program(VORN_LLD ld.lld)
if(VORN_LLD)
  add_link_options(-fuse-ld=lld)
endif()
