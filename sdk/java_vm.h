#pragma once
#include <jni.h>

// The Java VM the library was loaded into, stored by the load hook; the SDK and the
// patch thread reach Java through it.
extern JavaVM* g_vornsdk_JavaVM;
