// The AddRef / Release bodies of an object that counts its own references:
// created with one reference, deleted by the Release that drops the count
// to 0. Base is the interface (with a virtual destructor) that declares
// AddRef and Release.
#pragma once

namespace decore {

template <class Base>
class CRefCounted : public Base {
public:
    long AddRef() override { return ++m_refs; }
    long Release() override {
        const long n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

protected:
    using Base::Base;
    // Back to the one reference of a new object (objects set up again for reuse).
    void ResetReferences() { m_refs = 1; }

private:
    long m_refs = 1;
};

}  // namespace decore
