// The system side of mail on Win32 (under Wine): the mail accounts of the
// Internet Account Manager read and switched in the current user's
// registry, and Extended MAPI bound from "MAPI32.DLL", which without a
// mail profile fails with its logon text and leaves the subsystem as it
// found it.
#include <gtest/gtest.h>

#include <windows.h>

#include "mapi/mapi_services.h"
#include "mapi/win32/extended_mapi_win32.h"
#include "mapi/win32/simple_mapi_win32.h"

namespace qym::mapi {
namespace {

constexpr const wchar_t* kManager = L"Software\\Microsoft\\Internet Account Manager";

void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

TEST(MailAccountsWin32, ReadsTheAccountsAndSwitchesTheDefault) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kManager);
  SetText(kManager, L"Default Mail Account", L"00000001");
  SetText(std::wstring(kManager) + L"\\Accounts\\00000001", L"SMTP Email Address", L"home@x.test");
  SetText(std::wstring(kManager) + L"\\Accounts\\00000002", L"SMTP Email Address", L"work@x.test");
  SetText(std::wstring(kManager) + L"\\Accounts\\00000003", L"Account Name", L"news only");

  TWin32MailAccounts accounts;
  TWin32SimpleMapi mapi(nullptr);
  TAFQuickMail quick(mapi, accounts);
  EXPECT_EQ(quick.AccountAddresses(), (std::vector<std::u16string>{u"home@x.test", u"work@x.test"}));
  EXPECT_EQ(quick.DefaultAccountIndex(), 0);
  EXPECT_TRUE(quick.SelectDefaultAccount(u"WORK@x.test"));
  EXPECT_EQ(accounts.DefaultAccount(), u"00000002");
  EXPECT_FALSE(quick.SelectDefaultAccount(u"nobody@x.test"));
  EXPECT_EQ(accounts.DefaultAccount(), u"00000002");
  quick.RestoreDefaultAccount();
  EXPECT_EQ(accounts.DefaultAccount(), u"00000001");
  RegDeleteTreeW(HKEY_CURRENT_USER, kManager);
}

TEST(ExtendedMapiWin32, WithoutAMailProfileTheLogonFailsWithItsText) {
  TWin32ExtendedMapi mapi;
  if (!mapi.Bound()) GTEST_SKIP() << "this system's MAPI32.DLL has no Extended MAPI";
  TMailMessage mail;
  mail.To = {u"a@x.test"};
  try {
    SubmitThroughOutbox(mapi, mail);
    ADD_FAILURE() << "a mail went out without a mail profile";
  } catch (const EMapiError& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text.find("logging into the extended MAPI subsystem") != std::string::npos ||
                text == MapiErrorText(kMapiInitText))
        << text;
  }
}

}  // namespace
}  // namespace qym::mapi
