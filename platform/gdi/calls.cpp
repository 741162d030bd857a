/*
 * Hands out one constant table of drawing functions, filled by position, so the list must keep the
 * member order of gdi::Calls.
 */
#include "platform/gdi/calls.h"

extern "C" const gdi::Calls* quillon_gdi_calls() {
    static const gdi::Calls calls{
        &::CreateCompatibleDC, &::DeleteDC,         &::CreateBitmap,        &::GetObjectW,
        &::SelectObject,       &::BitBlt,           &::StretchBlt,          &::DrawIconEx,
        &::CreateFontIndirectW, &gdi::ReadBmp,      &gdi::ImageOfDib,       &gdi::CreateBitmapOfImage,
        &gdi::PlayMetafile,
    };
    return &calls;
}
