/*
 * Checks how exceptions are raised, handed on, copied and destroyed. The first group calls the
 * throw helpers through Caught and inspects the CException pointer that comes out, which the test
 * must then delete if it is a heap object. The Guarded tests run a body and a handler and check
 * that the block owns the pending exception: it is deleted once when the block ends, unless the
 * handler passes it on or it is a shared static object. The last group covers the decore
 * exceptions, a separate family caught by reference, whose copies each carry their own clone of
 * the cause.
 */
#include "engine/core/runtime/Exceptions.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <new>
#include <string>

#include "engine/core/runtime/CIMError.h"
#include "platform/mfc/exceptions.h"
#include "platform/mirrowen/mirrowen.h"
#include "platform/win32/module.h"

namespace {

std::u16string Message(UINT id) {
    mirrowen::EnsureRegistered();
    WCHAR buffer[512];
    int n = LoadStringW(GetModuleHandleW(mirrowen::kModuleName), id, buffer, 512);
    // An id that cannot be loaded gives length 0 and so an empty string. The checks on m16 and m1
    // below rule that out before texts are compared.
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::u16string EngineMessage(int code) { return Message(mirrowen::EngineMessageId(code)); }

// Runs fn and returns the CException it throws (the caller deletes it).
CException* Caught(const std::function<void()>& fn) {
    // Only CException pointers are caught; an exception of another type passes through to the
    // test. If fn returns normally the result is null, which the table tests check before they use
    // the pointer.
    try {
        fn();
    } catch (CException* e) {
        return e;
    }
    return nullptr;
}

// ---- Throw-if functions ----------------------------------------------------

TEST(ExceptionsTest, ThrowIfFunctionsPassNonZeroAndThrowTheirKindForZero) {
    struct Case {
        const char* name;
        LONG (*fn)(LONG);
        const CRuntimeClass* kind;
        CException* staticInstance;  // null: a heap object
    };
    // Archive and IM are expected to create a heap object for each throw, the other three to throw
    // a shared static one. The User row expects the class CException itself, in the form of the
    // AfxGetPlainException instance.
    const Case cases[] = {
        {"NotSupported", ThrowNotSupportedIfZero, RUNTIME_CLASS(CNotSupportedException), AfxGetNotSupportedException()},
        {"Memory", ThrowMemoryExceptionIfZero, RUNTIME_CLASS(CMemoryException), AfxGetMemoryException()},
        {"Archive", ThrowArchiveExceptionIfZero, RUNTIME_CLASS(CArchiveException), nullptr},
        {"IM", ThrowIMExceptionIfZero, RUNTIME_CLASS(CIMExceptionEx), nullptr},
        {"User", ThrowUserExceptionIfZero, RUNTIME_CLASS(CException), AfxGetPlainException()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fn(7), 7);
        // A negative value passes through as well, so the helpers react to zero alone and not to
        // values below it.
        EXPECT_EQ(c.fn(-1), -1);
        CException* e = Caught([&] { c.fn(0); });
        ASSERT_NE(e, nullptr);
        // Compares the exact class; IsKindOf would also accept a derived one.
        EXPECT_TRUE(e->GetRuntimeClass() == c.kind);
        if (c.staticInstance) {
            EXPECT_EQ(e, c.staticInstance);
            // A value of zero or less makes Delete() leave the object alone. That is why the loop
            // can call it on static and heap exceptions alike.
            EXPECT_LE(e->m_bAutoDelete, 0);
        } else {
            EXPECT_GT(e->m_bAutoDelete, 0);
        }
        e->Delete();
    }
}

TEST(ExceptionsTest, ArchiveThrowIfHasCauseFiveAndNoName) {
    CException* e = Caught([] { ThrowArchiveExceptionIfZero(0); });
    auto* ae = static_cast<CArchiveException*>(e);
    EXPECT_EQ(ae->m_cause, 5);
    EXPECT_TRUE(ae->m_strFileName.empty());
    e->Delete();
}

TEST(ExceptionsTest, PointerThrowIfFormsTreatNullAsZero) {
    int x = 0;
    EXPECT_EQ(ThrowMemoryExceptionIfZero(&x), &x);
    // The cast selects the pointer form instead of the LONG form. The exception is the static
    // instance, so there is nothing to delete.
    EXPECT_EQ(Caught([] { ThrowMemoryExceptionIfZero(static_cast<int*>(nullptr)); }), AfxGetMemoryException());
    EXPECT_EQ(Caught([] { ThrowNotSupportedIfZero(static_cast<int*>(nullptr)); }), AfxGetNotSupportedException());
}

TEST(ExceptionsTest, IMExceptionCodesAndStandardTexts) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        LONG code;
        std::u16string text1, text2;
    };
    const std::u16string m16 = EngineMessage(-16), m1 = EngineMessage(-1), m14 = EngineMessage(-14);
    ASSERT_FALSE(m16.empty());
    ASSERT_FALSE(m1.empty());
    // A null or empty text is replaced by the standard message of the code, each text separately:
    // -14 with an empty first text still keeps "the file" as its second. Code 5 is positive and
    // has no standard message, so its null first text ends up empty.
    const Case cases[] = {
        {"IfZero", [] { ThrowIMExceptionIfZero(0); }, -16, m16, m16},
        {"RethrowNull", [] { RethrowIMException(nullptr); }, -1, m1, m1},
        {"EmptyText1", [] { ThrowIMException(-14, u"", u"the file"); }, -14, m14, u"the file"},
        {"NullTexts", [] { ThrowIMException(-14); }, -14, m14, m14},
        {"BothTexts", [] { ThrowIMException(-20, u"a", u"b"); }, -20, u"a", u"b"},
        {"PositiveCodeHasNoStandardText", [] { ThrowIMException(5, nullptr, u"x"); }, 5, u"", u"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CException* e = Caught(c.thrower);
        ASSERT_NE(e, nullptr);
        // Has to precede the static_cast, which does not check the type at run time.
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CIMExceptionEx)));
        auto* im = static_cast<CIMExceptionEx*>(e);
        EXPECT_EQ(im->Code(), c.code);
        EXPECT_EQ(std::u16string(im->Text1()), c.text1);
        EXPECT_EQ(std::u16string(im->Text2()), c.text2);
        e->Delete();
    }
}

TEST(ExceptionsTest, RethrowCopiesAndLeavesTheOriginalWithTheCaller) {
    // Lives on the stack, so the rethrow must throw a heap copy. If it threw this address, the
    // Delete call below would act on a stack object, hence the check that the two pointers differ.
    CIMExceptionEx original(u"one", u"two", -9);
    CException* e = Caught([&] { RethrowIMException(&original); });
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e, &original);
    auto* im = static_cast<CIMExceptionEx*>(e);
    EXPECT_EQ(im->Code(), -9);
    EXPECT_EQ(std::u16string(im->Text1()), u"one");
    EXPECT_EQ(std::u16string(im->Text2()), u"two");
    e->Delete();
}

TEST(ExceptionsTest, ReportErrorCodeFillsStandardTextsAndIgnoresNull) {
    ReportErrorCode(nullptr, -14);  // no effect, no crash
    CIMErrorInfo record;
    ReportErrorCode(&record, -14);
    EXPECT_EQ(record.Code(), -14);
    EXPECT_EQ(std::u16string(record.Text1()), EngineMessage(-14));
    EXPECT_EQ(std::u16string(record.Text2()), EngineMessage(-14));
}

// ---- Guarded blocks ----------------------------------------------------------

// A heap exception that records its destruction.
class CTrackedException : public CException {
public:
    explicit CTrackedException(int* destroyed) : m_destroyed(destroyed) {}
    // The count is kept in the test and not in the object, so it can still be read after the
    // object is gone.
    ~CTrackedException() override { ++*m_destroyed; }
    int* m_destroyed;
};

TEST(GuardedTest, HeapExceptionDeletedWhenBlockEnds) {
    int destroyed = 0;
    CException* seen = nullptr;
    int result = Guarded(
        [&]() -> int { throw new CTrackedException(&destroyed); },
        [&](CException* e) {
            seen = e;
            EXPECT_EQ(destroyed, 0);  // alive while the handler runs
            EXPECT_EQ(CExceptionLink::Current()->Pending(), e);
            return -1;
        });
    EXPECT_EQ(result, -1);
    // By now the block has deleted the object, so the pointer may be compared but no longer
    // followed.
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(destroyed, 1);
    // The block has removed its link on the way out, which leaves no current link once the
    // outermost block has ended.
    EXPECT_EQ(CExceptionLink::Current(), nullptr);
}

TEST(GuardedTest, BodyResultWithoutException) {
    bool handled = false;
    EXPECT_EQ(Guarded([] { return 42; }, [&](CException*) { handled = true; return 0; }), 42);
    std::string s = Guarded([] { return std::string("ok"); }, [](CException*) { return std::string(); });
    EXPECT_EQ(s, "ok");
    bool ran = false;
    // A body without a result is accepted too, and the handler then returns nothing either.
    Guarded([&] { ran = true; }, [&](CException*) { handled = true; });
    EXPECT_TRUE(ran);
    // Covers both the block that returned 42 and the void block, since their handlers share this
    // flag.
    EXPECT_FALSE(handled);
    EXPECT_EQ(Guarded([]() -> int { AfxThrowUserException(); }, [] { return 7; }), 7);  // handler without argument
}

TEST(GuardedTest, StaticMemoryExceptionSurvivesAndCanBeThrownAgain) {
    // Two rounds are needed: if the first block destroyed the shared object, the second would
    // throw and inspect a dead one.
    for (int round = 0; round < 2; ++round) {
        CException* seen = nullptr;
        Guarded([] { AfxThrowMemoryException(); }, [&](CException* e) { seen = e; });
        EXPECT_EQ(seen, AfxGetMemoryException());
        EXPECT_TRUE(seen->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    }
}

TEST(GuardedTest, BadAllocIsTheStaticMemoryException) {
    CException* seen = nullptr;
    // Guarded turns std::bad_alloc into a pointer to the static memory exception, so a handler
    // deals with CException pointers in this case too.
    bool ok = Guarded(
        []() -> bool { throw std::bad_alloc(); },
        [&](CException* e) {
            seen = e;
            return false;
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen, AfxGetMemoryException());
    CIMErrorInfo record;
    // Using the pointer after the block is allowed only because it is the static instance; a heap
    // exception would be deleted by now.
    CIMExceptionEx::ReportTo(seen, &record);
    EXPECT_EQ(record.Code(), -3);
}

TEST(GuardedTest, HandlerResetsFloatingPointEnvironmentFirst) {
    int roundingInHandler = -1;
    Guarded(
        [] {
            // The body changes the rounding mode and then leaves by an exception, so it never
            // restores it. The handler must already see round-to-nearest again.
            std::fesetround(FE_DOWNWARD);
            AfxThrowNotSupportedException();
        },
        [&](CException*) { roundingInHandler = std::fegetround(); });
    EXPECT_EQ(roundingInHandler, FE_TONEAREST);
    // Puts the mode back even when the check above fails, so later tests in the same process are
    // not affected.
    std::fesetround(FE_TONEAREST);
}

TEST(GuardedTest, RethrowDetachesSoTheOuterBlockOwnsTheException) {
    int destroyed = 0;
    CException* inner = nullptr;
    CException* outer = nullptr;
    Guarded(
        [&] {
            // Taken before the inner block starts, because that block installs a link of its own
            // as the current one.
            CExceptionLink* outerLink = CExceptionLink::Current();
            Guarded([&] { throw new CTrackedException(&destroyed); },
                    [&](CExceptionLink& link) {
                        EXPECT_NE(&link, outerLink);
                        inner = link.Pending();
                        // Hands the same object to the outer block and ends the inner block's
                        // ownership. If both blocks kept it, it would be deleted twice, and the
                        // outer handler would already see a destroyed exception.
                        link.Rethrow();
                    });
        },
        [&](CException* e) {
            outer = e;
            EXPECT_EQ(destroyed, 0);
        });
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(destroyed, 1);  // deleted once, by the outer block
}

TEST(GuardedTest, HandlerThrowingAnotherExceptionStillDeletesThePendingOne) {
    int destroyed = 0;
    // Filled inside the outer handler, because the exception carrying the code is deleted when
    // that block ends.
    LONG code = 0;
    Guarded(
        [&] {
            // The inner handler leaves by a throw of its own while the tracked exception is still
            // pending. The inner block must delete that one on the way out, and the new exception
            // with code -16 becomes the pending one of the outer block.
            Guarded([&] { throw new CTrackedException(&destroyed); }, [](CException*) { ThrowIMException(-16); });
        },
        [&](CException* e) { code = static_cast<CIMExceptionEx*>(e)->Code(); });
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(code, -16);
}

TEST(GuardedTest, DecoreExceptionsPassThrough) {
    bool handled = false;
    EXPECT_THROW(Guarded([] { decore::ThrowMessage(DECORE_HERE("TableDriver"), "Bad magic"); },
                         [&](CException*) { handled = true; }),
                 decore::Exception);
    EXPECT_FALSE(handled);
    // The link must also be removed when an exception the block does not handle passes through it.
    EXPECT_EQ(CExceptionLink::Current(), nullptr);
}

// ---- decore exceptions -------------------------------------------------------

std::u16string Text(const decore::str_t& s) { return std::u16string(s.w_str()); }

TEST(ExceptionsTest, DecoreThrowersCarryMessageAndPosition) {
    using decore::SourcePosition;
    const SourcePosition where("Compressor\\line", 42);
    // Each helper is called with both argument orders, apart from ThrowException, and the loop
    // expects the same message, position and text from all of them.
    const std::function<void()> throwers[] = {
        [&] { decore::ThrowMessage(where, "boom"); },      [&] { decore::ThrowMessage("boom", where); },
        [&] { decore::ThrowMessage2("boom", where); },     [&] { decore::ThrowMessage2(where, "boom"); },
        [&] { decore::ThrowTextException("boom", where); }, [&] { decore::ThrowTextException(where, "boom"); },
        [&] { decore::ThrowException(where, decore::str_t(u"boom")); },
    };
    for (const auto& thrower : throwers) {
        try {
            thrower();
            // Without this line a helper that returns normally would skip the catch block and pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const decore::RootException& e) {
            decore::str_t message;
            e.GetMessage(message);
            EXPECT_EQ(Text(message), u"boom");
            EXPECT_EQ(Text(e.Where().file), u"Compressor\\line");
            EXPECT_EQ(e.Where().line, 42);
            EXPECT_EQ(e.Cause(), nullptr);
            EXPECT_EQ(Text(e.what(false)), u"boom\nFile: Compressor\\line, line: 42");
        }
    }
}

TEST(ExceptionsTest, HereMacroTakesTheCurrentLine) {
    // The macro is used on the next line, hence the + 1. The two lines must stay adjacent, or the
    // expected number is wrong.
    const int line = __LINE__ + 1;
    decore::SourcePosition where = DECORE_HERE("Decompressor\\Line");
    EXPECT_EQ(where.line, line);
    EXPECT_EQ(Text(where.file), u"Decompressor\\Line");
}

TEST(ExceptionsTest, WhatOfEmptyMessageStartsWithLineBreak) {
    // The line break separates message and position and stays even when the message is empty,
    // while GetPositionText gives the position without it. Line numbers are printed with their
    // sign.
    decore::Exception e(decore::SourcePosition("TableDriver", -3), decore::str_t());
    EXPECT_EQ(Text(e.what(false)), u"\nFile: TableDriver, line: -3");
    EXPECT_EQ(Text(e.GetPositionText()), u"File: TableDriver, line: -3");
}

// A cause that counts its destructions.
class CountedCause : public decore::Exception {
public:
    CountedCause(int* destroyed, int* cloned)
        : decore::Exception(decore::SourcePosition("inner", 2), decore::str_t("cause")), m_destroyed(destroyed),
          m_cloned(cloned) {}
    CountedCause(const CountedCause& other)
        : decore::Exception(other), m_destroyed(other.m_destroyed), m_cloned(other.m_cloned) {
        ++*m_cloned;
    }
    ~CountedCause() override { ++*m_destroyed; }
    // Goes through the copy constructor, so every clone adds to the cloned count and, through the
    // destructor, later to the destroyed count.
    RootException* Clone() const override { return new CountedCause(*this); }
    int* m_destroyed;
    int* m_cloned;
};

TEST(ExceptionsTest, CauseClonedWithCopiesAndDeletedOnce) {
    int destroyed = 0, cloned = 0;
    {
        // The outer exception takes ownership of the cause, so the test does not delete it. It
        // goes when this scope ends.
        decore::Exception outer(decore::SourcePosition("outer", 1), decore::str_t("top"),
                                new CountedCause(&destroyed, &cloned));
        EXPECT_EQ(Text(outer.what(true)), u"top\nFile: outer, line: 1\ncause\nFile: inner, line: 2");
        EXPECT_EQ(Text(outer.what(false)), u"top\nFile: outer, line: 1");

        decore::RootException* copy = outer.Clone();
        EXPECT_EQ(cloned, 1);
        ASSERT_NE(copy->Cause(), nullptr);
        EXPECT_NE(copy->Cause(), outer.Cause());
        // Deletes the copy together with its own cause, which gives the first destruction. The
        // cause of outer is a different object and stays alive.
        copy->Delete();
        EXPECT_EQ(destroyed, 1);

        try {
            // Throws a copy and not outer itself, so the caught object has a cause of its own that
            // ends with it.
            outer.Raise();
        } catch (const decore::Exception& e) {
            EXPECT_EQ(Text(e.Message()), u"top");
            EXPECT_NE(e.Cause(), outer.Cause());
        }
    }
    // The formula leaves open how many copies Raise makes: with one clone from Clone() and one
    // from Raise(), cloned is 2 and destroyed must be 3.
    EXPECT_EQ(destroyed, cloned + 1);  // every clone and the original, each once

    decore::Exception plain(decore::SourcePosition("f", 1), decore::str_t("m"));
    decore::RootException* copy = plain.Clone();
    EXPECT_EQ(copy->Cause(), nullptr);
    // Works on a clone without a cause in the same way as its Delete() would, and the call after
    // it shows that null is accepted.
    decore::DeleteException(copy);
    decore::DeleteException(nullptr);
}

}  // namespace
