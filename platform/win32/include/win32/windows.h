// Everything of the Windows stand-in layer in one include.
#pragma once

#include "win32/types.h"
#include "win32/error.h"
#include "win32/paths.h"
#include "win32/files.h"
#include "win32/crt.h"
#include "win32/threads.h"
#include "win32/module.h"
#include "win32/time.h"
#include "win32/wcrt.h"
#include "win32/format.h"
#include "win32/codepage.h"
#include "win32/bstr.h"
#include "win32/registry.h"
