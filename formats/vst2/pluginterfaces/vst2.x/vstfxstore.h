#pragma once
// The VST2 program and bank records, as JUCE's VST3 wrapper writes them in front of the plug-in's
// own chunk (so the VST3 state can stand in for the VST2 one). All fields are stored big-endian.
// Only the opaque-chunk form of a bank is written; the field offsets are fixed by the file format:
// the bank header is 156 bytes, followed by the chunk's byte count and the chunk itself.

// Included by JUCE inside a namespace, so it includes nothing itself; int is 32 bits on every
// platform this builds for.

struct fxProgram
{
    int chunkMagic;   // 'CcnK'
    int byteSize;     // size of the record after this field
    int fxMagic;      // 'FxCk' (parameters) or 'FPCh' (opaque chunk)
    int version;
    int fxID;         // the plug-in's unique id
    int fxVersion;
    int numParams;
    char prgName[28];

    union
    {
        float params[1];
        struct
        {
            int size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    int chunkMagic;   // 'CcnK'
    int byteSize;     // size of the record after this field
    int fxMagic;      // 'FxBk' (programs) or 'FBCh' (opaque chunk)
    int version;      // 1, or 2 when currentProgram is stored
    int fxID;         // the plug-in's unique id
    int fxVersion;
    int numPrograms;
    int currentProgram;
    char future[124];

    union
    {
        fxProgram programs[1];
        struct
        {
            int size;
            char chunk[1];
        } data;
    } content;
};

static_assert (sizeof (int) == 4, "the records hold 32-bit fields");
static_assert (__builtin_offsetof (fxBank, content) == 156, "bank header is 156 bytes");
static_assert (__builtin_offsetof (fxProgram, content) == 56, "program header is 56 bytes");
