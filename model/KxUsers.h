// Users, roles, interfaces and rights of an application design, read once per
// loaded design from the three XML documents of the design table kx_users, and
// only read afterwards: every rights question of a session is answered here.
#pragma once

#include "base/OwnedList.h"

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct TkxUser {
  int32_t Id = 0;
  std::string Name;
  std::string Password; // MD5 digest of the password as hexadecimal text, as stored
  int32_t RoleId = 0;
};

struct TkxControlRight {
  bool Editing = false;
  std::string Name; // component name of a control of the form, compared exactly
  bool Visible = false;
};

class TkxControlRightList : public TOwnedList<TkxControlRight> {
public:
  TkxControlRight* FindRight(std::string_view Name) const;
  TkxControlRight* AddRight() { return Append(); }
};

struct TkxFormRight {
  bool Adding = false;
  bool ApplySelCondToObj = true;
  TkxControlRightList ControlRights;
  std::string DelCond;
  std::string EditCond;
  std::string SelCond;
  bool Visible = false;
  bool Deleting = false;
  bool Editing = false;
  int32_t FormId = 0;
};

class TkxFormRightList : public TOwnedList<TkxFormRight> {
public:
  TkxFormRight* FindRight(int32_t FormId) const;
  TkxFormRight* AddRight() { return Append(); }
};

struct TkxReportRight {
  int32_t ReportId = 0;
  bool Visible = false;
};

class TkxReportRightList : public TOwnedList<TkxReportRight> {
public:
  TkxReportRight* FindRight(int32_t ReportId) const;
  TkxReportRight* AddRight() { return Append(); }
};

struct TkxRole {
  TkxFormRightList FormRights;
  int32_t Id = 0;
  int32_t IntfId = 0;
  std::string Name;
  TkxReportRightList ReportRights;
};

enum TkxMenuItemKind : int32_t { miMenu = 0, miDiv = 1, miForm = 2, miReport = 3 };

struct TkxMenuItem;

class TkxMenuItemList : public TOwnedList<TkxMenuItem> {
public:
  TkxMenuItem* GetMenuItem(int Index) const { return Items(Index); }
  TkxMenuItem* AddMenuItem() { return Append(); }
};

struct TkxMenuItem {
  std::string Caption;
  int32_t Id = 0; // a form id for miForm, a report id for miReport
  TkxMenuItemList Items;
  TkxMenuItemKind Kind = miMenu;
};

class TkxTabList {
public:
  int Count() const { return int(FIds.size()); }
  int32_t GetTab(int Index) const { return FIds.at(size_t(Index)); }
  void AddTab(int32_t FormId) { FIds.push_back(FormId); }
  void Clear() { FIds.clear(); }

private:
  std::vector<int32_t> FIds;
};

struct TkxIntf {
  int32_t Id = 0;
  bool IsDefault = false;
  TkxMenuItemList Menu;
  std::string Name;
  TkxTabList Tabs;
};

class TkxUserList : public TOwnedList<TkxUser> {
public:
  TkxUser* FindUser(int32_t Id) const;
  TkxUser* FindUserByName(std::string_view Name) const; // Utf8CompareText
  TkxUser* AddUser();
  // Replaces the list with the users of the XML document; a parse error
  // propagates, and the users read before it stay.
  void LoadFromStream(std::istream& Stream);
  void LoadFromString(std::string_view Xml);
};

class TkxRoleList : public TOwnedList<TkxRole> {
public:
  TkxRole* FindRole(int32_t Id) const;
  TkxRole* AddRole();
  void LoadFromStream(std::istream& Stream);
  void LoadFromString(std::string_view Xml);
};

class TkxIntfList : public TOwnedList<TkxIntf> {
public:
  TkxIntf* FindIntf(int32_t Id) const;
  TkxIntf* FindDefaultIntf() const;
  TkxIntf* AddIntf();
  void LoadFromStream(std::istream& Stream);
  void LoadFromString(std::string_view Xml);
};

// The MD5 digest of a text as lower-case hexadecimal (the stored form of a
// user's password; the login compares it, server/Login.h).
std::string Md5Hex(std::string_view Text);

class TkxUserManager {
public:
  TkxRoleList Roles;
  TkxUserList Users;
  TkxIntfList Intfs;

  bool CheckFormVisible(int32_t RoleId, int32_t FormId) const;
  bool CheckFormAdding(int32_t RoleId, int32_t FormId) const;
  bool CheckFormEditing(int32_t RoleId, int32_t FormId) const;
  bool CheckFormDeleting(int32_t RoleId, int32_t FormId) const;
  bool CheckReportVisible(int32_t RoleId, int32_t ReportId) const;
  bool CheckControlVisible(int32_t RoleId, int32_t FormId, std::string_view ControlName) const;
  bool CheckControlEditing(int32_t RoleId, int32_t FormId, std::string_view ControlName) const;
  std::string GetSelCond(int32_t RoleId, int32_t FormId) const;
  std::string GetEditCond(int32_t RoleId, int32_t FormId) const;
  std::string GetDelCond(int32_t RoleId, int32_t FormId) const;
  bool GetApplySelCondToObj(int32_t RoleId, int32_t FormId) const;
  TkxIntf* GetIntf(int32_t RoleId) const;

private:
  // The outcome of looking up the rights of a role on a form.
  struct TRightLookup {
    bool Denied = false;                 // the role id names no role: no rights at all
    const TkxFormRight* Right = nullptr; // null: no restriction
  };
  TRightLookup FindFormRight(int32_t RoleId, int32_t FormId) const;
  void ReportMissingRole(int32_t RoleId) const;
  bool CheckFlag(int32_t RoleId, int32_t FormId, bool TkxFormRight::*Flag) const;
  std::string GetCond(int32_t RoleId, int32_t FormId, std::string TkxFormRight::*Cond) const;

  mutable std::atomic<bool> FMissingRoleLogged{false};
};

} // namespace kx
