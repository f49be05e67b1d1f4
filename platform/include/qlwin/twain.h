// The scanner interface: the records, codes and entry points of the source
// manager library ("TWAIN_32.DLL", entry `DSM_Entry`) and of the data sources
// it drives (entry `DS_Entry`), protocol 1.7. Only what the program and the
// stand-in manager use is declared. The identity record is 156 bytes, packed
// on 2-byte boundaries as the protocol lays it out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qlwin/types.h"

typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
typedef uint16_t TW_BOOL;
typedef void* TW_MEMREF;
typedef void* TW_HANDLE;
typedef char TW_STR32[34];

#pragma pack(push, 2)
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};
struct TW_IDENTITY {
    TW_UINT32 Id;  // given by the manager
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;  // DG_ bits
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;  // names a source to the manager
};
#pragma pack(pop)
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50);
static_assert(offsetof(TW_IDENTITY, ProductName) == 122);

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;  // the window the source posts its events to
};
struct TW_PENDINGXFERS {
    TW_UINT16 Count;  // transfers still waiting
    TW_UINT32 Reserved;
};
struct TW_EVENT {
    TW_MEMREF pEvent;     // the application's MSG
    TW_UINT16 TWMessage;  // what the source answers: MSG_XFERREADY, MSG_CLOSEDSREQ or MSG_NULL
};
struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};

// Data groups.
#define DG_CONTROL 0x0001u
#define DG_IMAGE 0x0002u
// Data argument types.
#define DAT_EVENT 0x0002
#define DAT_IDENTITY 0x0003
#define DAT_PARENT 0x0004
#define DAT_PENDINGXFERS 0x0005
#define DAT_STATUS 0x0008
#define DAT_USERINTERFACE 0x0009
#define DAT_IMAGENATIVEXFER 0x0104
// Messages.
#define MSG_NULL 0x0000
#define MSG_GET 0x0001
#define MSG_GETDEFAULT 0x0003
#define MSG_GETFIRST 0x0004
#define MSG_GETNEXT 0x0005
#define MSG_RESET 0x0007
#define MSG_XFERREADY 0x0101
#define MSG_CLOSEDSREQ 0x0102
#define MSG_OPENDSM 0x0301
#define MSG_CLOSEDSM 0x0302
#define MSG_OPENDS 0x0401
#define MSG_CLOSEDS 0x0402
#define MSG_USERSELECT 0x0403
#define MSG_DISABLEDS 0x0501
#define MSG_ENABLEDS 0x0502
#define MSG_PROCESSEVENT 0x0601
#define MSG_ENDXFER 0x0701
// Return codes.
#define TWRC_SUCCESS 0
#define TWRC_FAILURE 1
#define TWRC_CANCEL 3
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
#define TWRC_XFERDONE 6
#define TWRC_ENDOFLIST 7
// Condition codes (DAT_STATUS).
#define TWCC_SUCCESS 0
#define TWCC_BUMMER 1
#define TWCC_LOWMEMORY 2
#define TWCC_NODS 3
#define TWCC_MAXCONNECTIONS 4
#define TWCC_BADVALUE 10
#define TWCC_SEQERROR 11
#define TWCC_BADDEST 12
// Identity values.
#define TWLG_USA 13
#define TWCY_USA 1

// The manager's entry: a null destination addresses the manager itself,
// else the open source of that identity.
typedef TW_UINT16 (*DSMENTRYPROC)(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 data_type,
                                  TW_UINT16 message, TW_MEMREF data);
// A data source's entry, called by the manager only.
typedef TW_UINT16 (*DSENTRYPROC)(TW_IDENTITY* origin, TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message,
                                 TW_MEMREF data);
