/*
 * Holds the Java VM pointer, null until it is stored.
 */
#include "sdk/java_vm.h"

JavaVM* g_vornsdk_JavaVM = nullptr;
