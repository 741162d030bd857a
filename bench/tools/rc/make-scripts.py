#!/usr/bin/env python3
"""Writes three synthetic add-on resource scripts into a folder: about 100
dialogs and 1,000 strings each, shaped like property pages, wizard pages and
editor dialogs (labels, edit fields, combo boxes, check boxes, buttons, list
and tree views, trackbars), with menus and accelerators."""
import random
import sys

out = sys.argv[1]
rng = random.Random(11)
CONTROLS = [
    'LTEXT "{t}:", -1, {x}, {y}, 60, 8',
    'EDITTEXT {id}, {x}, {y}, 80, 14, ES_AUTOHSCROLL',
    'COMBOBOX {id}, {x}, {y}, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP',
    'AUTOCHECKBOX "&{t}", {id}, {x}, {y}, 90, 10',
    'AUTORADIOBUTTON "{t}", {id}, {x}, {y}, 90, 10',
    'PUSHBUTTON "{t}...", {id}, {x}, {y}, 50, 14',
    'GROUPBOX "{t}", {id}, {x}, {y}, 120, 50',
    'CONTROL "", {id}, "SysListView32", LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, {x}, {y}, 120, 60',
    'CONTROL "", {id}, "SysTreeView32", TVS_HASBUTTONS | TVS_HASLINES | WS_BORDER, {x}, {y}, 100, 60',
    'CONTROL "", {id}, "msctls_trackbar32", TBS_AUTOTICKS | WS_TABSTOP, {x}, {y}, 100, 15',
    'CONTROL "", {id}, "msctls_updown32", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, {x}, {y}, 10, 14',
]
WORDS = "symbol size colour width offset angle pattern line fill marker outline style layer field value " \
        "survey point parcel distance bearing unit format scale label export check".split()


def text():
    return ' '.join(rng.choice(WORDS) for _ in range(rng.randint(1, 3))).capitalize()


for name in ('survey', 'symbology', 'handheld'):
    lines = [f'// Synthetic {name} add-on resources for the compiler benchmark.']
    for d in range(100):
        lines += [f'{1000 + d} DIALOGEX 0, 0, 260, 200', 'STYLE DS_SETFONT | DS_CONTROL | WS_CHILD',
                  'FONT 8, "MS Shell Dlg", 400, 0, 0x1', 'BEGIN']
        for c in range(rng.randint(8, 24)):
            lines.append('    ' + rng.choice(CONTROLS).format(t=text(), id=2000 + c, x=7 + (c % 2) * 120,
                                                                y=7 + (c // 2) * 16))
        lines.append('END')
    lines.append('STRINGTABLE\nBEGIN')
    for s in range(1000):
        lines.append(f'    {10000 + s} "{text()} %1 of %2!d! – {text()}"')
    lines.append('END')
    for m in range(5):
        lines += [f'{500 + m} MENU', 'BEGIN', '    POPUP "&' + text() + '"', '    BEGIN']
        lines += [f'        MENUITEM "&{text()}", {600 + i}' for i in range(10)]
        lines += ['        MENUITEM SEPARATOR', '    END', 'END']
    lines += ['700 ACCELERATORS', 'BEGIN', '    "C", 601, VIRTKEY, CONTROL', '    VK_DELETE, 602, VIRTKEY', 'END']
    with open(f'{out}/{name}.rc', 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
