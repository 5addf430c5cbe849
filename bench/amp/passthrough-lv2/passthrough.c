/* Stereo pass-through LV2 plug-in: copies its two audio inputs to its two audio outputs and
 * answers every run() with an empty event sequence. It exists to measure what a host costs
 * around a plug-in, so its port layout mirrors a typical amp plug-in (one event input, one
 * event output, stereo audio in and out) and its own work is as close to nothing as it gets. */
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <stdlib.h>
#include <string.h>

#define PASSTHROUGH_URI "https://doziza.invalid/lv2/passthrough-stereo"

enum { PORT_CONTROL, PORT_NOTIFY, PORT_IN_L, PORT_IN_R, PORT_OUT_L, PORT_OUT_R, PORT_COUNT };

typedef struct {
    void* ports[PORT_COUNT];
    LV2_URID sequenceType;
} Passthrough;

static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                              const LV2_Feature* const* features) {
    const LV2_URID_Map* map = NULL;
    for (int i = 0; features != NULL && features[i] != NULL; ++i)
        if (strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = (const LV2_URID_Map*)features[i]->data;
    if (map == NULL)
        return NULL; /* required feature: the notify port must name its sequence type */
    Passthrough* self = (Passthrough*)calloc(1, sizeof(Passthrough));
    if (self != NULL)
        self->sequenceType = map->map(map->handle, LV2_ATOM__Sequence);
    return self;
}

static void connect_port(LV2_Handle handle, uint32_t port, void* data) {
    if (port < PORT_COUNT)
        ((Passthrough*)handle)->ports[port] = data;
}

/* [audio thread] */
static void run(LV2_Handle handle, uint32_t frames) {
    Passthrough* self = (Passthrough*)handle;
    for (int c = 0; c < 2; ++c) {
        const float* in = (const float*)self->ports[PORT_IN_L + c];
        float* out = (float*)self->ports[PORT_OUT_L + c];
        if (in != NULL && out != NULL && in != out)
            memcpy(out, in, frames * sizeof(float));
    }
    LV2_Atom_Sequence* notify = (LV2_Atom_Sequence*)self->ports[PORT_NOTIFY];
    if (notify != NULL) { /* empty sequence: header only */
        notify->atom.type = self->sequenceType;
        notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
        notify->body.unit = 0;
        notify->body.pad = 0;
    }
}

static void cleanup(LV2_Handle handle) {
    free(handle);
}

static const LV2_Descriptor descriptor = {PASSTHROUGH_URI, instantiate, connect_port, NULL, run, NULL,
                                          cleanup,         NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : NULL;
}
