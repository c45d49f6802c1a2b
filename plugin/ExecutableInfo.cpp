/*
 * Converts a file's times and size, or the lack of a file, into the fields of a panel entry and
 * writes those into the host's find record.
 */
#include "plugin/ExecutableInfo.h"

void ClearFindData(WIN32_FIND_DATAW* pFindData)
{
    ZeroMemory(pFindData, sizeof(*pFindData));
    pFindData->ftCreationTime = {0xFFFFFFFF, 0xFFFFFFFF};
    pFindData->ftLastWriteTime = {0xFFFFFFFF, 0xFFFFFFFF};
}

ExecutableFields ClearedFields() noexcept
{
    return {{0xFFFFFFFF, 0xFFFFFFFF}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, 0, 0, 0, 0};
}

ExecutableFields FieldsOf(const WIN32_FILE_ATTRIBUTE_DATA& file) noexcept
{
    return {file.ftCreationTime, file.ftLastAccessTime, file.ftLastWriteTime, file.nFileSizeHigh, file.nFileSizeLow, 0, 0};
}

void ApplyFields(const ExecutableFields& fields, WIN32_FIND_DATAW* pFindData) noexcept
{
    // Everything in the record is wiped first, so a name or attributes must be set after this
    // call, not before.
    ClearFindData(pFindData);
    pFindData->ftCreationTime = fields.ftCreationTime;
    pFindData->ftLastAccessTime = fields.ftLastAccessTime;
    pFindData->ftLastWriteTime = fields.ftLastWriteTime;
    pFindData->nFileSizeHigh = fields.nFileSizeHigh;
    pFindData->nFileSizeLow = fields.nFileSizeLow;
}
