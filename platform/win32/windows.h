// Everything of the Windows stand-in layer in one include.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/win32/bstr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/crt.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/format.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "platform/win32/threads.h"
#include "platform/win32/time.h"
#include "platform/win32/types.h"
#include "platform/win32/wcrt.h"

#pragma GCC visibility pop
