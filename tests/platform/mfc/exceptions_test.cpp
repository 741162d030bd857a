#include "platform/mfc/exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/win32/error.h"

namespace {

CException* Catch(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (CException* e) {
        return e;
    }
    return nullptr;
}

struct StaticCase {
    const char* name;
    void (*thrower)();
    CException* instance;
    const CRuntimeClass* cls;
};

TEST(ExceptionsTest, StaticInstancesSurviveDeleteAndRethrow) {
    const StaticCase cases[] = {
        {"memory", AfxThrowMemoryException, AfxGetMemoryException(), RUNTIME_CLASS(CMemoryException)},
        {"notSupported", AfxThrowNotSupportedException, AfxGetNotSupportedException(),
         RUNTIME_CLASS(CNotSupportedException)},
        {"plain", AfxThrowPlainException, AfxGetPlainException(), RUNTIME_CLASS(CException)},
        {"resource", AfxThrowResourceException, AfxGetResourceException(), RUNTIME_CLASS(CResourceException)},
        {"user", AfxThrowUserException, AfxGetUserException(), RUNTIME_CLASS(CUserException)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CException* e = Catch(c.thrower);
        ASSERT_EQ(e, c.instance);
        EXPECT_EQ(e->m_bAutoDelete, FALSE);
        EXPECT_EQ(e->GetRuntimeClass(), c.cls);
        e->Delete();
        e->Delete();
        EXPECT_EQ(Catch(c.thrower), c.instance);  // still alive, thrown again
    }
}

// A static destructor of another library that runs after the instances were
// first used may still throw them: they are never destroyed.
TEST(ExceptionsDeathTest, StaticInstancesOutliveStaticDestructors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing made yet
    EXPECT_EXIT(
        {
            std::atexit([] {
                for (auto thrower : {AfxThrowMemoryException, AfxThrowNotSupportedException,
                                     AfxThrowPlainException, AfxThrowResourceException, AfxThrowUserException}) {
                    CException* e = Catch(thrower);
                    if (e == nullptr || e->GetRuntimeClass() == RUNTIME_CLASS(CObject)) std::_Exit(3);
                }
                std::_Exit(0);
            });
            AfxGetMemoryException();  // made after the handler was registered
            AfxGetNotSupportedException();
            AfxGetPlainException();
            AfxGetResourceException();
            AfxGetUserException();
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ExceptionsTest, HeapKindsCarryTheirFieldsAndDeleteThemselves) {
    CException* e = Catch([] { AfxThrowFileException(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, u"c:\\data\\a.txt"); });
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    auto* fe = static_cast<CFileException*>(e);
    EXPECT_EQ(fe->m_cause, 2);
    EXPECT_EQ(fe->m_lOsError, 2);
    EXPECT_EQ(fe->m_strFileName, u"c:\\data\\a.txt");
    EXPECT_EQ(fe->m_bAutoDelete, TRUE);
    e->Delete();

    e = Catch([] { AfxThrowArchiveException(CArchiveException::badIndex); });
    ASSERT_TRUE(e != nullptr && e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
    EXPECT_EQ(static_cast<CArchiveException*>(e)->m_cause, 5);
    EXPECT_TRUE(static_cast<CArchiveException*>(e)->m_strFileName.empty());
    CException* second = Catch([] { AfxThrowArchiveException(CArchiveException::endOfFile, u"t.dbf"); });
    EXPECT_NE(second, e);  // a new object per throw
    EXPECT_EQ(static_cast<CArchiveException*>(second)->m_strFileName, u"t.dbf");
    second->Delete();
    e->Delete();

    e = Catch([] { AfxThrowInternetException(12029); });
    ASSERT_TRUE(e != nullptr && e->IsKindOf(RUNTIME_CLASS(CInternetException)));
    EXPECT_EQ(static_cast<CInternetException*>(e)->m_dwError, 12029u);
    e->Delete();

    e = Catch([] { CFileException::ThrowOsError(ERROR_DISK_FULL, u"x"); });
    ASSERT_TRUE(e != nullptr && e->IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_EQ(static_cast<CFileException*>(e)->m_cause, CFileException::diskFull);
    e->Delete();
    EXPECT_EQ(Catch([] { CFileException::ThrowOsError(0); }), nullptr);

    // A heap object made by hand with the flag cleared is left to its owner.
    CMemoryException own(FALSE);
    own.Delete();
}

TEST(ExceptionsTest, RunTimeClassChain) {
    CFileException fe;
    EXPECT_STREQ(fe.GetRuntimeClass()->m_lpszClassName, "CFileException");
    EXPECT_TRUE(fe.IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_TRUE(fe.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_TRUE(fe.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(fe.IsKindOf(RUNTIME_CLASS(CArchiveException)));
    EXPECT_FALSE(AfxGetPlainException()->IsKindOf(RUNTIME_CLASS(CUserException)));
    EXPECT_EQ(fe.m_cause, CFileException::none);
    EXPECT_EQ(fe.m_lOsError, -1);
}

TEST(ExceptionsTest, BaseKindsGiveNoMessage) {
    WCHAR buf[8] = u"junk";
    UINT help = 77;
    EXPECT_FALSE(AfxGetNotSupportedException()->GetErrorMessage(buf, 8, &help));
    EXPECT_EQ(buf[0], u'\0');
    EXPECT_EQ(help, 0u);
    buf[0] = u'j';
    EXPECT_FALSE(CFileException(CFileException::generic).GetErrorMessage(buf, 0));
    EXPECT_EQ(buf[0], u'j');  // size 0: nothing written
}

TEST(ExceptionsTest, OsErrorToCause) {
    const struct {
        LONG os;
        int cause;
    } cases[] = {
        {0, CFileException::none},
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_INVALID_NAME, CFileException::badPath},
        {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_WRITE_PROTECT, CFileException::accessDenied},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_CANNOT_MAKE, CFileException::directoryFull},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {ERROR_WRITE_FAULT, CFileException::hardIO},
        {ERROR_GEN_FAILURE, CFileException::hardIO},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_EOF, CFileException::endOfFile},
        {ERROR_INVALID_PARAMETER, CFileException::generic},
        {-1, CFileException::generic},
    };
    for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.os), c.cause) << "os error " << c.os;
}

}  // namespace
