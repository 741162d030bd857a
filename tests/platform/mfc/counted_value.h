// Element type for the collection tests: owns a heap int (so leaks and
// double frees show under the sanitizer) and counts live objects and copy
// constructions (so relocation by byte copy can be told from copying).
#pragma once

struct Boxed {
    static inline int live = 0;
    static inline int copies = 0;

    int* p;

    Boxed() : p(nullptr) { ++live; }
    explicit Boxed(int v) : p(new int(v)) { ++live; }
    Boxed(const Boxed& o) : p(o.p ? new int(*o.p) : nullptr) {
        ++live;
        ++copies;
    }
    Boxed& operator=(const Boxed& o) {
        if (this != &o) {
            int* n = o.p ? new int(*o.p) : nullptr;
            delete p;
            p = n;
        }
        return *this;
    }
    ~Boxed() {
        delete p;
        --live;
    }

    int value() const { return p ? *p : -1; }
    bool operator==(const Boxed& o) const { return value() == o.value(); }

    static void Reset() { live = copies = 0; }
};
