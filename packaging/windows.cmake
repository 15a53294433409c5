# Install rules for Windows: the executable alone (it carries its resources and page table).
install(TARGETS Ostrel RUNTIME DESTINATION . COMPONENT product)
