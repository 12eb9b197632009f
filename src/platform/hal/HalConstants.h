#pragma once

/* Status codes, object classes, scopes, property selectors and IO operations of the audio plug-in
 * interface, all four-character codes. */

#include "platform/hal/HalTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    kLCHalNoError = 0,
    kLCHalBadObjectError = (int32_t)LC_HAL_FOURCC('!', 'o', 'b', 'j'),
    kLCHalIllegalOperationError = (int32_t)LC_HAL_FOURCC('n', 'o', 'p', 'e'),
    kLCHalBadPropertySizeError = (int32_t)LC_HAL_FOURCC('!', 's', 'i', 'z'),
    kLCHalUnsupportedFormatError = (int32_t)LC_HAL_FOURCC('!', 'd', 'a', 't'),
    kLCHalUnknownPropertyError = (int32_t)LC_HAL_FOURCC('w', 'h', 'o', '?'),
    kLCHalUnsupportedOperationError = (int32_t)LC_HAL_FOURCC('u', 'n', 'o', 'p'),
    kLCHalUnspecifiedError = (int32_t)LC_HAL_FOURCC('w', 'h', 'a', 't'),
};
/* The answer of QueryInterface for an interface the driver does not have. */
#define LC_HAL_E_NOINTERFACE ((int32_t)0x80000004u)

/* Object classes. */
#define kLCHalObjectClassID LC_HAL_FOURCC('a', 'o', 'b', 'j')
#define kLCHalPlugInClassID LC_HAL_FOURCC('a', 'p', 'l', 'g')
#define kLCHalDeviceClassID LC_HAL_FOURCC('a', 'd', 'e', 'v')
#define kLCHalStreamClassID LC_HAL_FOURCC('a', 's', 't', 'r')
#define kLCHalBooleanControlClassID LC_HAL_FOURCC('t', 'o', 'g', 'l')
#define kLCHalMuteControlClassID LC_HAL_FOURCC('m', 'u', 't', 'e')

/* Scopes and elements. */
#define kLCHalScopeGlobal LC_HAL_FOURCC('g', 'l', 'o', 'b')
#define kLCHalScopeInput LC_HAL_FOURCC('i', 'n', 'p', 't')
#define kLCHalScopeOutput LC_HAL_FOURCC('o', 'u', 't', 'p')
#define kLCHalElementMain 0u

/* Property selectors. */
#define kLCHalPropertyBaseClass LC_HAL_FOURCC('b', 'c', 'l', 's')
#define kLCHalPropertyClass LC_HAL_FOURCC('c', 'l', 'a', 's')
#define kLCHalPropertyOwner LC_HAL_FOURCC('s', 't', 'd', 'v')
#define kLCHalPropertyManufacturer LC_HAL_FOURCC('l', 'm', 'a', 'k')
#define kLCHalPropertyOwnedObjects LC_HAL_FOURCC('o', 'w', 'n', 'd')
#define kLCHalPropertyDeviceList LC_HAL_FOURCC('d', 'e', 'v', '#')
#define kLCHalPropertyTranslateUIDToDevice LC_HAL_FOURCC('u', 'i', 'd', 'd')
#define kLCHalPropertyResourceBundle LC_HAL_FOURCC('r', 's', 'r', 'c')
#define kLCHalPropertyName LC_HAL_FOURCC('l', 'n', 'a', 'm')
#define kLCHalPropertyDeviceUID LC_HAL_FOURCC('u', 'i', 'd', ' ')
#define kLCHalPropertyModelUID LC_HAL_FOURCC('m', 'u', 'i', 'd')
#define kLCHalPropertyTransportType LC_HAL_FOURCC('t', 'r', 'a', 'n')
#define kLCHalPropertyRelatedDevices LC_HAL_FOURCC('a', 'k', 'i', 'n')
#define kLCHalPropertyClockDomain LC_HAL_FOURCC('c', 'l', 'k', 'd')
#define kLCHalPropertyDeviceIsAlive LC_HAL_FOURCC('l', 'i', 'v', 'n')
#define kLCHalPropertyDeviceIsRunning LC_HAL_FOURCC('g', 'o', 'i', 'n')
#define kLCHalPropertyDeviceCanBeDefault LC_HAL_FOURCC('d', 'f', 'l', 't')
#define kLCHalPropertyDeviceCanBeSystemDefault LC_HAL_FOURCC('s', 'f', 'l', 't')
#define kLCHalPropertyLatency LC_HAL_FOURCC('l', 't', 'n', 'c')
#define kLCHalPropertySafetyOffset LC_HAL_FOURCC('s', 'a', 'f', 't')
#define kLCHalPropertyStreams LC_HAL_FOURCC('s', 't', 'm', '#')
#define kLCHalPropertyControlList LC_HAL_FOURCC('c', 't', 'r', 'l')
#define kLCHalPropertyNominalSampleRate LC_HAL_FOURCC('n', 's', 'r', 't')
#define kLCHalPropertyAvailableNominalSampleRates LC_HAL_FOURCC('n', 's', 'r', '#')
#define kLCHalPropertyIsHidden LC_HAL_FOURCC('h', 'i', 'd', 'n')
#define kLCHalPropertyPreferredChannelsForStereo LC_HAL_FOURCC('d', 'c', 'h', '2')
#define kLCHalPropertyPreferredChannelLayout LC_HAL_FOURCC('s', 'r', 'n', 'd')
#define kLCHalPropertyZeroTimeStampPeriod LC_HAL_FOURCC('r', 'i', 'n', 'g')
#define kLCHalPropertyStreamIsActive LC_HAL_FOURCC('s', 'a', 'c', 't')
#define kLCHalPropertyStreamDirection LC_HAL_FOURCC('s', 'd', 'i', 'r')
#define kLCHalPropertyTerminalType LC_HAL_FOURCC('t', 'e', 'r', 'm')
#define kLCHalPropertyStartingChannel LC_HAL_FOURCC('s', 'c', 'h', 'n')
#define kLCHalPropertyVirtualFormat LC_HAL_FOURCC('s', 'f', 'm', 't')
#define kLCHalPropertyPhysicalFormat LC_HAL_FOURCC('p', 'f', 't', ' ')
#define kLCHalPropertyAvailableVirtualFormats LC_HAL_FOURCC('s', 'f', 'm', 'a')
#define kLCHalPropertyAvailablePhysicalFormats LC_HAL_FOURCC('p', 'f', 't', 'a')
#define kLCHalPropertyControlScope LC_HAL_FOURCC('c', 's', 'c', 'p')
#define kLCHalPropertyControlElement LC_HAL_FOURCC('c', 'e', 'l', 'm')
#define kLCHalPropertyBooleanValue LC_HAL_FOURCC('b', 'c', 'v', 'l')

/* Property values. */
#define kLCHalTransportTypeVirtual LC_HAL_FOURCC('v', 'i', 'r', 't')
#define kLCHalTerminalTypeLine LC_HAL_FOURCC('l', 'i', 'n', 'e')
#define kLCHalFormatLinearPCM LC_HAL_FOURCC('l', 'p', 'c', 'm')
#define kLCHalFormatFlagIsFloat 1u
#define kLCHalFormatFlagIsPacked 8u

/* Channel layout tags keep the channel count in their low 16 bits. */
#define LC_HAL_LAYOUT_CHANNELS(tag) ((tag) & 0xFFFFu)
#define kLCHalLayoutTagUseChannelDescriptions 0u
#define kLCHalLayoutTagMono ((1u << 16) | 1u)
#define kLCHalLayoutTagStereo ((2u << 16) | 2u)
#define kLCHalLayoutTagMPEG_3_0_A ((3u << 16) | 3u)
#define kLCHalLayoutTagQuadraphonic ((4u << 16) | 4u)
#define kLCHalLayoutTagMPEG_5_0_A ((5u << 16) | 5u)
#define kLCHalLayoutTagMPEG_5_1_A ((6u << 16) | 6u)
#define kLCHalLayoutTagUnknown 0xFFFF0000u

/* Channel labels. */
#define kLCHalChannelLabelLeft 1u
#define kLCHalChannelLabelRight 2u
#define kLCHalChannelLabelCenter 3u
#define kLCHalChannelLabelLFEScreen 4u
#define kLCHalChannelLabelLeftSurround 5u
#define kLCHalChannelLabelRightSurround 6u
#define kLCHalChannelLabelMono 42u

/* IO operations. */
#define kLCHalIOOperationReadInput LC_HAL_FOURCC('r', 'e', 'a', 'd')
#define kLCHalIOOperationWriteMix LC_HAL_FOURCC('r', 'i', 't', 'e')
#define kLCHalIOOperationThread LC_HAL_FOURCC('t', 'h', 'r', 'd')
#define kLCHalIOOperationCycle LC_HAL_FOURCC('c', 'y', 'c', 'l')
#define kLCHalIOOperationProcessOutput LC_HAL_FOURCC('p', 'r', 'o', 'o')

/* The only configuration change the drivers ask for: adopt the format in the change info. */
#define kLCHalConfigurationChangeFormat 1u

#ifdef __cplusplus
}
#endif
