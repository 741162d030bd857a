#include "platform/ui/controls/treeview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/controls/list_items.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

constexpr int kRowHeight = 16;
constexpr int kDefaultIndent = 19;
constexpr int kCharWidth = 6;

struct Node {
    std::uint32_t id = 0;
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::u16string text;
    bool textCallback = false;
    int image = 0, selectedImage = 0;
    int cChildren = 0;
    UINT state = 0;
    LPARAM param = 0;
};

struct TreeState {
    Node root;
    std::map<std::uint32_t, std::unique_ptr<Node>> nodes;
    std::uint32_t nextId = 1;
    Node* caret = nullptr;
    Node* top = nullptr;
    int indent = kDefaultIndent;
    HIMAGELIST images[3] = {};
    bool focus = false;
};

HTREEITEM HandleOf(const Node* n) {
    return n && n->id ? reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(n->id) << 2) : nullptr;
}

Node* NodeOf(TreeState& s, HTREEITEM h) {
    const auto v = reinterpret_cast<std::uintptr_t>(h);
    if (!v || (v & 3)) return nullptr;
    auto it = s.nodes.find(static_cast<std::uint32_t>(v >> 2));
    return it == s.nodes.end() ? nullptr : it->second.get();
}


// Items shown, in order: each item whose ancestors are expanded.
void VisibleList(const Node& n, std::vector<Node*>& out) {
    for (Node* c : n.children) {
        out.push_back(c);
        if (c->state & TVIS_EXPANDED) VisibleList(*c, out);
    }
}

std::vector<Node*> Visible(TreeState& s) {
    std::vector<Node*> v;
    VisibleList(s.root, v);
    return v;
}

int Depth(const Node* n) {
    int d = 0;
    for (const Node* p = n->parent; p && p->parent; p = p->parent) ++d;
    return d;
}

Node* Sibling(Node* n, int dir) {
    auto& v = n->parent->children;
    auto it = std::find(v.begin(), v.end(), n);
    const auto i = it - v.begin() + dir;
    return i >= 0 && i < static_cast<long>(v.size()) ? v[static_cast<std::size_t>(i)] : nullptr;
}

void FillItem(TVITEMW& out, const Node* n) {
    out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    out.hItem = HandleOf(n);
    out.state = n ? n->state : 0;
    out.stateMask = 0xFFFF;
    out.lParam = n ? n->param : 0;
}

bool Select(HWND h, TreeState& s, Node* n, UINT action) {
    if (n == s.caret) return true;
    NMTREEVIEWW nm{};
    nm.action = action;
    FillItem(nm.itemOld, s.caret);
    FillItem(nm.itemNew, n);
    if (Notify(h, nm, TVN_SELCHANGINGW)) return false;
    if (s.caret) s.caret->state &= ~TVIS_SELECTED;
    s.caret = n;
    if (n) {
        n->state |= TVIS_SELECTED;
        for (Node* p = n->parent; p && p->parent; p = p->parent) p->state |= TVIS_EXPANDED;
    }
    FillItem(nm.itemNew, n);
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, nm, TVN_SELCHANGEDW);
    return true;
}

bool Expand(HWND h, TreeState& s, Node* n, UINT code) {
    if (!n) return false;
    const bool open = (n->state & TVIS_EXPANDED) != 0;
    bool want = open;
    switch (code & 3) {
        case TVE_COLLAPSE: want = false; break;
        case TVE_EXPAND: want = true; break;
        case TVE_TOGGLE: want = !open; break;
        default: return false;
    }
    if (want == open) return true;
    if (n->children.empty() && n->cChildren == 0) return false;
    NMTREEVIEWW nm{};
    nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
    FillItem(nm.itemNew, n);
    if (Notify(h, nm, TVN_ITEMEXPANDINGW)) return false;
    if (want) n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else n->state &= ~TVIS_EXPANDED;
    // A collapsed item takes the caret from a hidden descendant.
    if (!want && s.caret) {
        for (Node* p = s.caret->parent; p; p = p->parent)
            if (p == n) {
                Select(h, s, n, TVC_UNKNOWN);
                break;
            }
    }
    FillItem(nm.itemNew, n);
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, nm, TVN_ITEMEXPANDEDW);
    return true;
}

// Deletes n and its descendants (children first), each told to the owner.
void Delete(HWND h, TreeState& s, Node* n) {
    while (!n->children.empty()) Delete(h, s, n->children.back());
    if (s.caret == n) {
        s.caret = nullptr;
    }
    if (s.top == n) s.top = nullptr;
    NMTREEVIEWW nm{};
    FillItem(nm.itemOld, n);
    Notify(h, nm, TVN_DELETEITEMW);
    auto& v = n->parent->children;
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
    s.nodes.erase(n->id);
}

void DeleteItem(HWND h, TreeState& s, Node* n) {
    Node* parent = n->parent;
    Node* next = Sibling(n, 1);
    if (!next) next = Sibling(n, -1);
    bool caretInside = false;
    for (Node* p = s.caret; p; p = p->parent) caretInside = caretInside || p == n;
    Delete(h, s, n);
    if (caretInside && IsWindow(h)) Select(h, s, next ? next : (parent && parent->parent ? parent : nullptr), TVC_UNKNOWN);
    InvalidateRect(h, nullptr, TRUE);
}

HTREEITEM Insert(HWND h, TreeState& s, const TVINSERTSTRUCTW* is) {
    if (!is) return nullptr;
    Node* parent = (is->hParent == TVI_ROOT || !is->hParent) ? &s.root : NodeOf(s, is->hParent);
    if (!parent) return nullptr;
    auto node = std::make_unique<Node>();
    const TVITEMW& it = is->item;
    if (it.mask & TVIF_TEXT) {
        node->textCallback = it.pszText == LPSTR_TEXTCALLBACKW;
        if (!node->textCallback) node->text = TextOf(it.pszText);
    }
    if (it.mask & TVIF_IMAGE) node->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) node->selectedImage = it.iSelectedImage;
    if (it.mask & TVIF_CHILDREN) node->cChildren = it.cChildren;
    if (it.mask & TVIF_PARAM) node->param = it.lParam;
    if (it.mask & TVIF_STATE) node->state = it.state & it.stateMask & ~TVIS_SELECTED;
    node->id = s.nextId++;
    node->parent = parent;
    auto& v = parent->children;
    std::size_t at = v.size();
    if (is->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (is->hInsertAfter == TVI_SORT) {
        at = SortedPosition(v, node->text, [](const Node* x) -> const std::u16string& { return x->text; });
    } else if (is->hInsertAfter != TVI_LAST && is->hInsertAfter) {
        Node* after = NodeOf(s, is->hInsertAfter);
        auto pos = std::find(v.begin(), v.end(), after);
        if (pos == v.end()) return nullptr;  // not a child of this parent
        at = static_cast<std::size_t>(pos - v.begin()) + 1;
    }
    Node* raw = node.get();
    s.nodes.emplace(raw->id, std::move(node));
    v.insert(v.begin() + static_cast<long>(at), raw);
    InvalidateRect(h, nullptr, TRUE);
    return HandleOf(raw);
}

int RowOf(TreeState& s, Node* n) {
    const auto v = Visible(s);
    const auto it = std::find(v.begin(), v.end(), n);
    const auto topIt = std::find(v.begin(), v.end(), s.top);
    if (it == v.end()) return -1;
    return static_cast<int>((it - v.begin()) - (topIt == v.end() ? 0 : topIt - v.begin()));
}

std::u16string Text(HWND h, const Node* n) {
    if (!n->textCallback) return n->text;
    NMTVDISPINFOW di{};
    char16_t buf[260] = {};
    di.item.mask = TVIF_TEXT;
    di.item.hItem = HandleOf(n);
    di.item.lParam = n->param;
    di.item.pszText = buf;
    di.item.cchTextMax = 260;
    Notify(h, di, TVN_GETDISPINFOW);
    buf[259] = 0;
    return di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACKW ? std::u16string(di.item.pszText) : std::u16string();
}

RECT ItemRect(HWND h, TreeState& s, Node* n, bool textOnly) {
    const int row = RowOf(s, n);
    RECT c;
    GetClientRect(h, &c);
    RECT r{0, row * kRowHeight, c.right, row * kRowHeight + kRowHeight};
    if (textOnly) {
        const int lines = (StyleOf(h) & TVS_LINESATROOT) ? 1 : 0;
        r.left = (Depth(n) + lines) * s.indent + (s.images[TVSIL_NORMAL] ? 18 : 0) + 2;
        r.right = r.left + static_cast<int>(Text(h, n).size()) * kCharWidth + 4;
    }
    return r;
}

Node* NodeAt(HWND h, TreeState& s, POINT p, UINT& flags) {
    flags = TVHT_NOWHERE;
    const auto v = Visible(s);
    auto topIt = std::find(v.begin(), v.end(), s.top);
    const long first = topIt == v.end() ? 0 : topIt - v.begin();
    if (p.y < 0) return nullptr;
    const long i = first + p.y / kRowHeight;
    if (i >= static_cast<long>(v.size())) return nullptr;
    Node* n = v[static_cast<std::size_t>(i)];
    const RECT t = ItemRect(h, s, n, true);
    if (p.x < t.left - (s.images[TVSIL_NORMAL] ? 18 : 0)) flags = TVHT_ONITEMINDENT;
    else if (p.x < t.left) flags = TVHT_ONITEMICON;
    else if (p.x < t.right) flags = TVHT_ONITEMLABEL;
    else flags = TVHT_ONITEMRIGHT;
    return n;
}

void KeyDownMsg(HWND h, TreeState& s, WPARAM vk) {
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    Notify(h, kd, TVN_KEYDOWN);
    const auto v = Visible(s);
    if (v.empty()) return;
    auto it = std::find(v.begin(), v.end(), s.caret);
    const long i = it == v.end() ? -1 : it - v.begin();
    Node* to = nullptr;
    switch (vk) {
        case VK_UP: to = v[static_cast<std::size_t>(std::max(0L, i - 1))]; break;
        case VK_DOWN: to = v[static_cast<std::size_t>(std::min<long>(static_cast<long>(v.size()) - 1, i + 1))]; break;
        case VK_HOME: to = v.front(); break;
        case VK_END: to = v.back(); break;
        case VK_LEFT:
            if (!s.caret) return;
            if (s.caret->state & TVIS_EXPANDED) {
                Expand(h, s, s.caret, TVE_COLLAPSE);
                return;
            }
            to = s.caret->parent && s.caret->parent->parent ? s.caret->parent : nullptr;
            break;
        case VK_RIGHT:
            if (!s.caret) return;
            if (!(s.caret->state & TVIS_EXPANDED)) {
                Expand(h, s, s.caret, TVE_EXPAND);
                return;
            }
            to = s.caret->children.empty() ? nullptr : s.caret->children.front();
            break;
        default: return;
    }
    if (to) Select(h, s, to, TVC_BYKEYBOARD);
}

bool HasNextSibling(const Node* n) { return n->parent && n->parent->children.back() != n; }

// The dotted lines joining a row to its parent and siblings (TVS_HASLINES):
// every item's connector sits half an indent left of its label.
void Lines(HWND h, HDC dc, const TreeState& s, const Node* n, int y) {
    const int lines = (StyleOf(h) & TVS_LINESATROOT) ? 1 : 0;
    const COLORREF colour = GetSysColor(COLOR_BTNSHADOW);
    auto column = [&](const Node* m) { return (Depth(m) + lines) * s.indent - s.indent / 2; };
    auto vertical = [&](int x, int top, int bottom) {
        for (int py = top + (top & 1); py < bottom; py += 2) SetPixel(dc, x, py, colour);
    };
    if (Depth(n) + lines < 1) return;
    const int x = column(n), mid = y + kRowHeight / 2;
    for (int px = x + 2; px < x + s.indent / 2 + 1; px += 2) SetPixel(dc, px, mid, colour);
    const bool first = n->parent == &s.root && n->parent->children.front() == n;
    vertical(x, first ? mid : y, HasNextSibling(n) ? y + kRowHeight : mid + 1);
    for (const Node* a = n->parent; a && a->parent; a = a->parent)
        if (Depth(a) + lines >= 1 && HasNextSibling(a)) vertical(column(a), y, y + kRowHeight);
}

void Draw(HWND h, HDC dc, TreeState& s) {
    RECT c;
    GetClientRect(h, &c);
    Fill(dc, c, COLOR_WINDOW);
    PaintScope scope(dc, h, COLOR_WINDOWTEXT);
    const bool enabled = IsWindowEnabled(h);
    const auto v = Visible(s);
    auto topIt = std::find(v.begin(), v.end(), s.top);
    int y = 0;
    for (auto it = topIt == v.end() ? v.begin() : topIt; it != v.end() && y < c.bottom; ++it, y += kRowHeight) {
        Node* n = *it;
        const RECT t = ItemRect(h, s, n, true);
        const bool buttons = (StyleOf(h) & TVS_HASBUTTONS) && (!n->children.empty() || n->cChildren) &&
                             (n->parent->parent || (StyleOf(h) & TVS_LINESATROOT));
        if (StyleOf(h) & TVS_HASLINES) Lines(h, dc, s, n, y);
        if (buttons) {
            const int bx = t.left - 2 - (s.images[TVSIL_NORMAL] ? 18 : 0) - s.indent / 2;
            RECT b{bx - 4, y + kRowHeight / 2 - 4, bx + 5, y + kRowHeight / 2 + 5};
            Fill(dc, b, COLOR_WINDOW);
            FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
            RECT minus{b.left + 2, (b.top + b.bottom) / 2, b.right - 2, (b.top + b.bottom) / 2 + 1};
            Fill(dc, minus, COLOR_WINDOWTEXT);
            if (!(n->state & TVIS_EXPANDED)) {
                RECT plus{(b.left + b.right) / 2, b.top + 2, (b.left + b.right) / 2 + 1, b.bottom - 2};
                Fill(dc, plus, COLOR_WINDOWTEXT);
            }
        }
        const bool sel = n == s.caret && (s.focus || (StyleOf(h) & TVS_SHOWSELALWAYS));
        if (sel) Fill(dc, t, s.focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        RECT label{t.left + 2, t.top, t.right, t.bottom};
        Label(dc, Text(h, n), label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, enabled,
              sel && s.focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        if (sel && s.focus) DrawFocusRect(dc, &t);
    }
}

LRESULT TreeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<TreeState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    TreeState* s = StateOf<TreeState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(h, *s, reinterpret_cast<const TVINSERTSTRUCTW*>(lp)));
        case TVM_DELETEITEM: {
            const auto item = reinterpret_cast<HTREEITEM>(lp);
            if (item == TVI_ROOT || !item) {
                while (!s->root.children.empty()) Delete(h, *s, s->root.children.back());
                s->caret = s->top = nullptr;
                InvalidateRect(h, nullptr, TRUE);
                return TRUE;
            }
            Node* n = NodeOf(*s, item);
            if (!n) return FALSE;
            DeleteItem(h, *s, n);
            return TRUE;
        }
        case TVM_GETCOUNT: return static_cast<LRESULT>(s->nodes.size());
        case TVM_GETINDENT: return s->indent;
        case TVM_SETINDENT: s->indent = std::max(static_cast<int>(wp), 5); InvalidateRect(h, nullptr, TRUE); return 0;
        case TVM_SETIMAGELIST: {
            if (wp != TVSIL_NORMAL && wp != TVSIL_STATE) return 0;
            HIMAGELIST old = s->images[wp];
            s->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
            InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case TVM_GETIMAGELIST: return wp == TVSIL_NORMAL || wp == TVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[wp]) : 0;
        case TVM_EXPAND: return Expand(h, *s, NodeOf(*s, reinterpret_cast<HTREEITEM>(lp)), static_cast<UINT>(wp));
        case TVM_GETNEXTITEM: {
            Node* n = NodeOf(*s, reinterpret_cast<HTREEITEM>(lp));
            switch (wp) {
                case TVGN_ROOT: return reinterpret_cast<LRESULT>(s->root.children.empty() ? nullptr : HandleOf(s->root.children.front()));
                case TVGN_CARET: return reinterpret_cast<LRESULT>(HandleOf(s->caret));
                case TVGN_FIRSTVISIBLE: {
                    const auto v = Visible(*s);
                    return reinterpret_cast<LRESULT>(s->top ? HandleOf(s->top) : v.empty() ? nullptr : HandleOf(v.front()));
                }
                case TVGN_DROPHILITE: return 0;
                default: break;
            }
            if (!n) return 0;
            switch (wp) {
                case TVGN_NEXT: return reinterpret_cast<LRESULT>(HandleOf(Sibling(n, 1)));
                case TVGN_PREVIOUS: return reinterpret_cast<LRESULT>(HandleOf(Sibling(n, -1)));
                case TVGN_PARENT: return reinterpret_cast<LRESULT>(n->parent && n->parent->parent ? HandleOf(n->parent) : nullptr);
                case TVGN_CHILD: return reinterpret_cast<LRESULT>(n->children.empty() ? nullptr : HandleOf(n->children.front()));
                case TVGN_NEXTVISIBLE:
                case TVGN_PREVIOUSVISIBLE: {
                    const auto v = Visible(*s);
                    auto it = std::find(v.begin(), v.end(), n);
                    if (it == v.end()) return 0;
                    if (wp == TVGN_NEXTVISIBLE) return ++it == v.end() ? 0 : reinterpret_cast<LRESULT>(HandleOf(*it));
                    return it == v.begin() ? 0 : reinterpret_cast<LRESULT>(HandleOf(*(it - 1)));
                }
                default: return 0;
            }
        }
        case TVM_SELECTITEM: {
            const auto item = reinterpret_cast<HTREEITEM>(lp);
            Node* n = NodeOf(*s, item);
            if (item && !n) return FALSE;
            if (wp == TVGN_CARET) return Select(h, *s, n, TVC_UNKNOWN);
            if (wp == TVGN_FIRSTVISIBLE) {
                s->top = n;
                InvalidateRect(h, nullptr, TRUE);
                return TRUE;
            }
            return wp == TVGN_DROPHILITE;
        }
        case TVM_GETITEMW:
        case TVM_SETITEMW: {
            auto* it = reinterpret_cast<TVITEMW*>(lp);
            if (!it) return FALSE;
            Node* n = NodeOf(*s, it->hItem);
            if (!n) return FALSE;
            if (msg == TVM_GETITEMW) {
                if (it->mask & TVIF_TEXT) CopyBounded(Text(h, n), it->pszText, it->cchTextMax);
                if (it->mask & TVIF_IMAGE) it->iImage = n->image;
                if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selectedImage;
                if (it->mask & TVIF_CHILDREN) it->cChildren = n->children.empty() ? n->cChildren : 1;
                if (it->mask & TVIF_PARAM) it->lParam = n->param;
                if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
                return TRUE;
            }
            if (it->mask & TVIF_TEXT) {
                n->textCallback = it->pszText == LPSTR_TEXTCALLBACKW;
                n->text = n->textCallback ? std::u16string() : TextOf(it->pszText);
            }
            if (it->mask & TVIF_IMAGE) n->image = it->iImage;
            if (it->mask & TVIF_SELECTEDIMAGE) n->selectedImage = it->iSelectedImage;
            if (it->mask & TVIF_CHILDREN) n->cChildren = it->cChildren;
            if (it->mask & TVIF_PARAM) n->param = it->lParam;
            if (it->mask & TVIF_STATE) {
                const UINT mask = it->stateMask & ~TVIS_SELECTED;  // the caret moves by selection only
                n->state = (n->state & ~mask) | (it->state & mask);
            }
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case TVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return FALSE;
            HTREEITEM item = nullptr;  // the caller puts the item in the rectangle's place
            std::memcpy(&item, r, sizeof item);
            Node* n = NodeOf(*s, item);
            if (!n || RowOf(*s, n) < 0) return FALSE;
            *r = ItemRect(h, *s, n, wp != 0);
            return TRUE;
        }
        case TVM_GETVISIBLECOUNT: {
            RECT c;
            GetClientRect(h, &c);
            return c.bottom / kRowHeight;
        }
        case TVM_HITTEST: {
            auto* hi = reinterpret_cast<TVHITTESTINFO*>(lp);
            if (!hi) return 0;
            hi->hItem = HandleOf(NodeAt(h, *s, hi->pt, hi->flags));
            return reinterpret_cast<LRESULT>(hi->hItem);
        }
        case TVM_ENSUREVISIBLE: {
            Node* n = NodeOf(*s, reinterpret_cast<HTREEITEM>(lp));
            if (!n) return FALSE;
            for (Node* p = n->parent; p && p->parent; p = p->parent) p->state |= TVIS_EXPANDED;
            const int row = RowOf(*s, n);
            RECT c;
            GetClientRect(h, &c);
            if (row < 0 || row >= c.bottom / kRowHeight) s->top = n;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != h) SetFocus(h);
            UINT flags = 0;
            Node* n = NodeAt(h, *s, PointOf(lp), flags);
            if (n && msg == WM_LBUTTONDBLCLK) Expand(h, *s, n, TVE_TOGGLE);
            else if (n && (flags & TVHT_ONITEMINDENT) && (StyleOf(h) & TVS_HASBUTTONS)) Expand(h, *s, n, TVE_TOGGLE);
            else if (n) Select(h, *s, n, TVC_BYMOUSE);
            NMHDR nm{};
            Notify(h, nm, msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        case WM_KEYDOWN: KeyDownMsg(h, *s, wp); return 0;
        case WM_KEYUP:
        case WM_CHAR: return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            s->focus = msg == WM_SETFOCUS;
            InvalidateRect(h, nullptr, FALSE);
            NMHDR nm{};
            Notify(h, nm, s->focus ? NM_SETFOCUS : NM_KILLFOCUS);
            return 0;
        }
        case WM_DESTROY:
            while (!s->root.children.empty()) Delete(h, *s, s->root.children.back());
            s->caret = s->top = nullptr;
            return 0;
        case WM_PAINT: return PaintWith(h, *s, &Draw);
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    TreeState* s = StateOf<TreeState>(h);
    if (!s) return {};
    std::string out = "items=" + std::to_string(s->nodes.size());
    if (s->caret) out += " caret=\"" + Utf8(s->caret->text) + "\"";
    return out;
}

}  // namespace

ClassEntry TreeViewClass() { return {WC_TREEVIEWW, &TreeProc, CS_DBLCLKS, &Describe}; }

}  // namespace ui::controls
