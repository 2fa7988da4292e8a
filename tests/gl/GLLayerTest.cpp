/*
 * Checks the OpenGL layer by drawing into the harness window and reading back pixels, bindings and
 * object names. The GL work runs inside onGLThread, because GL calls need a context that is
 * current on the calling thread. The usual path is a canvas surface uploaded to a QMXTexture,
 * drawn by the context's quad between pushRenderTarget and popRenderTarget, and read with
 * readPixelTopDown. The tests share the window's one GL context, so a binding left behind by one
 * is seen by the next, which is why several of them unbind by hand.
 */
#include "GLHarness.h"

#include "gui/core/QMXGLStateSaver.h"
#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXRenderTarget.h"
#include "gui/core/QMXSkiaComponent.h"
#include "gui/core/QMXTexture.h"
#include "platform/canvas/QMXPaint.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

using namespace juce::gl;
using glharness::onGLThread;
using glharness::readPixelTopDown;
using Pixel = std::array<std::uint8_t, 4>;

namespace
{
constexpr int W = glharness::windowWidth;
constexpr int H = glharness::windowHeight;

// a surface with single pixels painted through the canvas
std::unique_ptr<kyr::canvas::QMXSurface> paintedSurface (int w, int h, std::initializer_list<std::tuple<int, int, std::uint32_t>> dots)
{
    // Colours are 0xAARRGGBB. With antialiasing off, a 1 × 1 rectangle at whole coordinates fills
    // exactly one pixel; pixels without a dot stay transparent, and the tests rely on that.
    auto surface = kyr::canvas::QMXSurface::make (w, h);
    for (const auto& [x, y, argb] : dots)
    {
        kyr::canvas::QMXPaint paint;
        paint.setColour (argb);
        paint.setAntiAlias (false);
        surface->getCanvas()->drawRect (kyr::canvas::QMXRect::makeXYWH ((float) x, (float) y, 1.0f, 1.0f), paint);
    }
    return surface;
}

// Opaque black sets an untouched pixel (0, 0, 0, 255) apart from a transparent texel (0, 0, 0, 0).
// Blending goes off so that the quad's values land in the framebuffer as they are. Framebuffer 0
// stays bound, which is where the pixel reads have to look.
void clearWindow()
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, W, H);
    glDisable (GL_BLEND);
    glClearColor (0, 0, 0, 1);
    glClear (GL_COLOR_BUFFER_BIT);
}

GLint integer (GLenum query)
{
    GLint v = 0;
    glGetIntegerv (query, &v);
    return v;
}

TEST (GLLayer, CanvasPixelsReachTheWindowUprightAndInBGRAOrder)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        // Three corners in three colours tell the possible mistakes apart: with red and blue
        // swapped (0, 0) would read blue, and upside down it would read green.
        auto surface = paintedSurface (8, 8, { { 0, 0, 0xffff0000 }, { 7, 0, 0xff0000ff }, { 0, 7, 0xff00ff00 } });
        auto context = QMXGPUContext::create();
        ASSERT_TRUE (context->isUsable()) << context->getBuildLog();
        auto texture = std::make_shared<QMXTexture> (8, 8);
        texture->upload (surface->pixels(), 0.0f, 0.0f);
        // Once registered, the texture is released by releaseAll at the end of the step.
        context->registerReleasable (texture);

        clearWindow();
        auto target = QMXRenderTarget::forDefaultFramebuffer (0, 0, W, H);
        context->pushRenderTarget (target.get());
        context->quad->draw (*texture);
        context->popRenderTarget();

        EXPECT_EQ (readPixelTopDown (0, 0), (Pixel { 255, 0, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (7, 0), (Pixel { 0, 0, 255, 255 }));
        EXPECT_EQ (readPixelTopDown (0, 7), (Pixel { 0, 255, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (1, 0), (Pixel { 0, 0, 0, 0 })); // a transparent texel, drawn without blending
        EXPECT_EQ (readPixelTopDown (8, 0), (Pixel { 0, 0, 0, 255 })); // outside the quad
        glharness::saveFramebufferPng ("gl_canvas_pixels.png");
        context->releaseAll();
        // GL keeps an error until it is read, so a check at the end also covers the drawing and
        // the release before it.
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
    // Taken outside the step, so the render thread is not held up while the external command runs.
    glharness::saveScreenshot ("gl_canvas_pixels_screen.png");
}

TEST (GLLayer, QuadHonoursPositionAlphaAndTargetOffset)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto surface = paintedSurface (2, 2, { { 0, 0, 0xffffffff } });
        auto context = QMXGPUContext::create();
        auto texture = std::make_shared<QMXTexture> (2, 2);
        texture->upload (surface->pixels(), 30.0f, 20.0f);
        texture->alpha = 0.5f;
        clearWindow();
        // a target at (10, 5) draws window position (30, 20) at (20, 15) of its framebuffer
        auto target = QMXRenderTarget::forDefaultFramebuffer (10, 5, W, H);
        context->pushRenderTarget (target.get());
        context->quad->draw (*texture);
        context->popRenderTarget();
        const auto p = readPixelTopDown (20, 15);
        // White at alpha 0.5 is 255 × 0.5 = 127.5, which may round either way, hence the tolerance
        // of 1.
        EXPECT_NEAR (p[0], 128, 1);
        // The dot would land here if the target's offset were ignored.
        EXPECT_EQ (readPixelTopDown (30, 20), (Pixel { 0, 0, 0, 255 }));
        context->releaseAll();
    }));
}

TEST (GLLayer, NullPushKeepsTheBindingsAndTheFinalPopRestoresThem)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto context = QMXGPUContext::create();
        GLuint vao = 0, tex = 0, fb = 0;
        glGenVertexArrays (1, &vao);
        glGenTextures (1, &tex);
        glGenFramebuffers (1, &fb);
        // Recognisable bindings and an odd viewport, set before the first push; the later reads
        // are compared with them.
        glBindVertexArray (vao);
        glBindTexture (GL_TEXTURE_2D, tex);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (3, 4, 50, 60);

        // Not registered with the context, so the test has to release it by hand below.
        QMXRenderTarget inner (0, 0, 16, 16);
        inner.create();
        // A null target opens a pass without binding anything: the framebuffer and the viewport
        // stay as the caller left them.
        context->pushRenderTarget (nullptr);
        GLint viewport[4] = {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        EXPECT_EQ (integer (GL_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ (viewport[0], 3);
        EXPECT_EQ (viewport[2], 50);

        // drawing binds the quad's vertex array and another texture; a nested push must not take
        // those for the bindings to restore at the end of the pass
        context->quad->draw (*inner.colour);
        EXPECT_NE (integer (GL_VERTEX_ARRAY_BINDING), (GLint) vao);
        context->pushRenderTarget (&inner);
        EXPECT_EQ (integer (GL_FRAMEBUFFER_BINDING), (GLint) inner.framebuffer);
        glGetIntegerv (GL_VIEWPORT, viewport);
        EXPECT_EQ (viewport[2], 16);

        // back to the null top: no binding changes
        context->popRenderTarget();
        EXPECT_EQ (integer (GL_FRAMEBUFFER_BINDING), (GLint) inner.framebuffer);
        // The null entry of the first push is still on the stack, so the pass has not ended yet.
        EXPECT_EQ (context->targets.size(), 1u);

        // The last pop puts back what was bound before the first push, not what the nested push
        // found.
        context->popRenderTarget();
        EXPECT_EQ (integer (GL_VERTEX_ARRAY_BINDING), (GLint) vao);
        EXPECT_EQ (integer (GL_TEXTURE_BINDING_2D), (GLint) tex);
        EXPECT_TRUE (context->targets.empty());

        inner.releaseGPUResources();
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glBindVertexArray (0);
        glDeleteVertexArrays (1, &vao);
        glDeleteTextures (1, &tex);
        glDeleteFramebuffers (1, &fb);
        context->releaseAll();
    }));
}

TEST (GLLayer, StaleTextureLivesUntilTheFinalPop)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto context = QMXGPUContext::create();
        auto kept = std::make_shared<QMXTexture> (4, 4);
        std::weak_ptr<QMXTexture> owner;
        GLuint name = 0;
        {
            auto dropped = std::make_shared<QMXTexture> (4, 4);
            // The GL name is kept apart from the object, to ask GL about it once the object is
            // gone.
            name = dropped->textureId;
            owner = dropped;
            // When this block ends, the context holds the last shared reference to the dropped
            // texture.
            context->registerReleasable (dropped);
        }
        context->registerReleasable (kept);
        // A null pointer is not stored, so the list still has two entries.
        context->registerReleasable (nullptr);
        EXPECT_EQ (context->releasables.size(), 2u);

        auto window = QMXRenderTarget::forDefaultFramebuffer (0, 0, W, H);
        context->pushRenderTarget (window.get());
        QMXTexture::releaseShared (owner); // the owner lets go while the pass is running
        EXPECT_TRUE (owner.expired()); // forgotten by its owner, still held by the context
        EXPECT_EQ (context->releasables[0]->stale.load(), 1);
        EXPECT_EQ (context->releasables[1]->stale.load(), 0);
        // An inner push and pop must not collect stale objects, since the outer pass may still be
        // drawing with them.
        context->pushRenderTarget (nullptr);
        context->popRenderTarget();
        EXPECT_EQ (glIsTexture (name), GL_TRUE);
        EXPECT_EQ (context->releasables.size(), 2u);

        // Emptying the stack ends the pass. Now the texture marked stale is deleted, while the
        // unmarked one stays registered.
        context->popRenderTarget();
        EXPECT_EQ (glIsTexture (name), GL_FALSE);
        ASSERT_EQ (context->releasables.size(), 1u);
        EXPECT_EQ (context->releasables[0], kept);
        EXPECT_EQ (glIsTexture (kept->textureId), GL_TRUE);

        // a pop with nothing pushed is harmless
        context->popRenderTarget();
        context->releaseAll();
        // releaseAll frees the GL object and sets its name to 0 even though the test still holds
        // the C++ object.
        EXPECT_EQ (kept->textureId, 0u);
    }));
}

TEST (GLLayer, ADestroyedScaffoldLeavesItsGPUObjectsToTheNextPass)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto context = QMXGPUContext::create();
        auto texture = std::make_shared<QMXTexture> (4, 4);
        auto target = std::make_shared<QMXRenderTarget> (0.0f, 0.0f, 4.0f, 4.0f);
        ASSERT_TRUE (target->create());
        const GLuint textureName = texture->textureId, framebuffer = target->framebuffer;
        context->registerReleasable (texture);
        context->registerReleasable (target);
        {
            // The scaffold dies at the end of this block, and that alone has to mark both objects
            // stale.
            auto scaffold = std::make_shared<juce::QMXSkiaComponent::Scaffold> (nullptr);
            scaffold->mTexture = texture;
            scaffold->mRenderTarget = target;
        }
        // marked, not deleted: the scaffold may die on the message thread
        EXPECT_EQ (texture->stale.load(), 1);
        EXPECT_EQ (target->stale.load(), 1);
        EXPECT_EQ (glIsTexture (textureName), GL_TRUE);
        // The test drops its own references as well, so the clean-up is left to the context.
        texture.reset();
        target.reset();

        // A pass without any target or drawing is enough to trigger the clean-up.
        context->pushRenderTarget (nullptr);
        context->popRenderTarget();
        EXPECT_TRUE (context->releasables.empty());
        EXPECT_EQ (glIsTexture (textureName), GL_FALSE);
        EXPECT_EQ (glIsFramebuffer (framebuffer), GL_FALSE);
        context->releaseAll();
    }));
}

TEST (GLLayer, ReleaseTwiceIsHarmlessAndTheDefaultFramebufferIsNeverDeleted)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto texture = std::make_shared<QMXTexture> (4, 4);
        // The name is 0 after a release, so a second release has nothing left to delete.
        texture->releaseGPUResources();
        EXPECT_EQ (texture->textureId, 0u);
        // GL may hand the freed name out again: a second release must not delete it
        GLuint other = 0;
        glGenTextures (1, &other);
        // A generated name becomes a texture when it is first bound. Before that glIsTexture
        // returns false, and the check below could not show that the texture survived.
        glBindTexture (GL_TEXTURE_2D, other);
        texture->releaseGPUResources();
        EXPECT_EQ (glIsTexture (other), GL_TRUE);
        glBindTexture (GL_TEXTURE_2D, 0);
        glDeleteTextures (1, &other);

        QMXRenderTarget owned (0, 0, 8, 8);
        ASSERT_TRUE (owned.create());
        const GLuint fb = owned.framebuffer;
        owned.releaseGPUResources();
        EXPECT_EQ (glIsFramebuffer (fb), GL_FALSE);
        EXPECT_EQ (owned.colour, nullptr);
        owned.releaseGPUResources();

        // a target that does not own its framebuffer leaves it alone
        GLuint foreign = 0;
        glGenFramebuffers (1, &foreign);
        glBindFramebuffer (GL_FRAMEBUFFER, foreign);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        auto standIn = QMXRenderTarget::forDefaultFramebuffer (0, 0, 8, 8);
        // Putting a real name into the target shows that ownership decides about the deletion, not
        // whether the name is 0.
        standIn->framebuffer = foreign;
        standIn->releaseGPUResources();
        EXPECT_EQ (glIsFramebuffer (foreign), GL_TRUE);
        glDeleteFramebuffers (1, &foreign);

        auto window = QMXRenderTarget::forDefaultFramebuffer (0, 0, W, H);
        EXPECT_FALSE (window->create()); // nothing to attach to framebuffer 0
        window->releaseGPUResources();
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

TEST (GLLayer, RenderTargetTextureDrawsUpright)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto context = QMXGPUContext::create();
        auto surface = paintedSurface (16, 16, { { 0, 0, 0xffff0000 }, { 0, 15, 0xff00ff00 } });
        auto texture = std::make_shared<QMXTexture> (16, 16);
        texture->upload (surface->pixels(), 0.0f, 0.0f);
        // The target sits at (40, 30) and is 16 pixels high, so its last row is window row 30 + 15
        // = 45, where the green dot must appear. If the target were drawn upside down, red and
        // green would change places.
        auto target = std::make_shared<QMXRenderTarget> (40.0f, 30.0f, 16.0f, 16.0f);
        ASSERT_TRUE (target->create());
        context->registerReleasable (texture);
        context->registerReleasable (target);

        clearWindow();
        auto window = QMXRenderTarget::forDefaultFramebuffer (0, 0, W, H);
        context->pushRenderTarget (window.get());
        // Pushed on top of the window, so the clear and the first quad go into the target's
        // texture and leave the window alone.
        context->pushRenderTarget (target.get());
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        texture->x = 40.0f; // window position: the target sits there
        texture->y = 30.0f;
        context->quad->draw (*texture);
        // The target has to be popped before its colour texture is drawn, because in OpenGL
        // sampling a texture that is being rendered to is undefined. The pop also makes the window
        // the destination again.
        context->popRenderTarget();
        context->quad->draw (*target->colour);
        context->popRenderTarget();

        EXPECT_EQ (readPixelTopDown (40, 30), (Pixel { 255, 0, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (40, 45), (Pixel { 0, 255, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (41, 30), (Pixel { 0, 0, 0, 0 })); // the target's cleared transparent
        glharness::saveFramebufferPng ("gl_render_target.png");
        context->releaseAll();
    }));
}

TEST (GLLayer, BrokenShaderIsReported)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        // The fragment source is the regular one, so the log has to name the vertex stage as the
        // cause.
        auto broken = QMXGPUContext::create ("#version 330 core\nvoid main() { this is not glsl; }\n", SingleQuadRender::fragmentSource());
        EXPECT_FALSE (broken->isUsable());
        EXPECT_NE (broken->getBuildLog().find ("vertex shader"), std::string::npos) << broken->getBuildLog();
        broken->releaseAll();
        auto good = QMXGPUContext::create();
        EXPECT_TRUE (good->isUsable()) << good->getBuildLog();
        EXPECT_TRUE (good->getBuildLog().empty());
        // GL reports -1 for a uniform that is not active in the linked program, so 0 or more shows
        // that the five locations were found.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_GE (good->quad->shader->uniformLocations[i], 0) << i;
        good->releaseAll();
        // Reads and so clears an error that the broken build may have left; otherwise it would
        // turn up in a later test's check.
        glGetError();
    }));
}

TEST (GLLayer, ReleaseAllDeletesBuffersProgramAndRegisteredObjects)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        auto context = QMXGPUContext::create();
        const auto quad = context->quad;
        // The names are copied before the release, because they are needed afterwards to ask GL
        // whether the objects are gone.
        const GLuint vbo = quad->vertexBuffer, ibo = quad->indexBuffer, vao = quad->vertexArray, program = quad->shader->program;
        EXPECT_EQ (glIsBuffer (vbo), GL_TRUE);
        EXPECT_EQ (glIsBuffer (ibo), GL_TRUE);
        EXPECT_EQ (glIsProgram (program), GL_TRUE);
        auto texture = std::make_shared<QMXTexture> (4, 4);
        const GLuint tex = texture->textureId;
        context->registerReleasable (texture);

        context->releaseAll();
        EXPECT_EQ (glIsBuffer (vbo), GL_FALSE);
        EXPECT_EQ (glIsBuffer (ibo), GL_FALSE);
        EXPECT_EQ (glIsVertexArray (vao), GL_FALSE);
        EXPECT_EQ (glIsProgram (program), GL_FALSE);
        EXPECT_EQ (glIsTexture (tex), GL_FALSE);
        EXPECT_TRUE (context->releasables.empty());
        context->releaseAll(); // again, after the GL names are gone
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

TEST (GLLayer, SaverRestoresEveryBindingItKnows)
{
    ASSERT_TRUE (onGLThread ([] (auto&) {
        // Two sets of objects: index 0 is the state to return to, index 1 the disturbance. buf
        // holds the vertex buffers at 0 and 1 and the index buffers at 2 and 3.
        GLuint tex[2], vao[2], buf[4], fb[2];
        glGenTextures (2, tex);
        glGenVertexArrays (2, vao);
        glGenBuffers (4, buf);
        glGenFramebuffers (2, fb);
        const auto bindAll = [&] (int i) {
            glBindTexture (GL_TEXTURE_2D, tex[i]);
            // The vertex array has to be bound before the index buffer. GL stores the index buffer
            // binding inside the bound vertex array, so in the other order it would go into the
            // previous one.
            glBindVertexArray (vao[i]);
            glBindBuffer (GL_ARRAY_BUFFER, buf[i]);
            glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, buf[2 + i]);
            glBindFramebuffer (GL_FRAMEBUFFER, fb[i]);
        };
        const auto expectBound = [&] (int i) {
            EXPECT_EQ (integer (GL_TEXTURE_BINDING_2D), (GLint) tex[i]);
            EXPECT_EQ (integer (GL_VERTEX_ARRAY_BINDING), (GLint) vao[i]);
            EXPECT_EQ (integer (GL_ARRAY_BUFFER_BINDING), (GLint) buf[i]);
            EXPECT_EQ (integer (GL_ELEMENT_ARRAY_BUFFER_BINDING), (GLint) buf[2 + i]);
            EXPECT_EQ (integer (GL_FRAMEBUFFER_BINDING), (GLint) fb[i]);
        };
        bindAll (0);
        {
            // Saves the listed bindings when built and puts them back when the block ends.
            QMXGLStateSaver saver { GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                                    GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_FRAMEBUFFER_BINDING };
            bindAll (1);
            expectBound (1);
        }
        expectBound (0);
        {
            QMXGLStateSaver manual; // built empty: restores nothing on its own
            manual.save ({ GL_TEXTURE_BINDING_2D });
            // Bindings were saved but restore was not asked for, so set 1 must still be bound
            // after the block.
            bindAll (1);
        }
        expectBound (1);

        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glBindVertexArray (0);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glBindTexture (GL_TEXTURE_2D, 0);
        glDeleteTextures (2, tex);
        glDeleteVertexArrays (2, vao);
        glDeleteBuffers (4, buf);
        glDeleteFramebuffers (2, fb);
    }));
}

TEST (GLLayer, CopyTextureOffsetShiftsByAQuarterAndSkipsAnEmptyContext)
{
    ASSERT_TRUE (onGLThread ([] (juce::QMXOpenGLContext& gl) {
        // four columns: red, green, blue, white
        auto surface = paintedSurface (4, 1, { { 0, 0, 0xffff0000 }, { 1, 0, 0xff00ff00 }, { 2, 0, 0xff0000ff }, { 3, 0, 0xffffffff } });
        // Four columns stretched over an area 64 pixels wide give 16 pixels each, so x = 8, 24, 40
        // and 56 lie in the middle of the columns.
        QMXTexture texture (4, 1);
        texture.upload (surface->pixels(), 0, 0);
        GLuint vao = 0;
        // A core-profile context does not draw without a bound vertex array.
        glGenVertexArrays (1, &vao);
        glBindVertexArray (vao);
        // copyTextureOffset takes no texture argument and draws the one that is bound, hence the
        // repeated binds before later copies.
        glBindTexture (GL_TEXTURE_2D, texture.textureId);
        // Nearest filtering keeps neighbouring columns from mixing, so exact colours can be
        // expected.
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        const juce::Rectangle<int> area (0, 0, 64, 16);
        clearWindow();
        gl.copyTextureOffset (area, area, W, H, 0.0f, 0.0f);
        EXPECT_EQ (readPixelTopDown (24, 8), (Pixel { 0, 255, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (8, 8), (Pixel { 255, 0, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (8, 20), (Pixel { 0, 0, 0, 255 })); // below the clip area

        clearWindow();
        glBindTexture (GL_TEXTURE_2D, texture.textureId);
        // 0.25 of 64 pixels is 16, exactly one column, so x = 24 now shows the red that was at x =
        // 8.
        gl.copyTextureOffset (area, area, W, H, 0.25f, 0.0f);
        EXPECT_EQ (readPixelTopDown (24, 8), (Pixel { 255, 0, 0, 255 }));  // column 0 moved right by 16
        EXPECT_EQ (readPixelTopDown (40, 8), (Pixel { 0, 255, 0, 255 }));
        EXPECT_EQ (readPixelTopDown (56, 8), (Pixel { 0, 0, 255, 255 }));
        glharness::saveFramebufferPng ("gl_copy_texture_offset.png");

        // an empty context: nothing drawn, blending untouched
        clearWindow();
        // The blend function serves as a marker: if it is unchanged after the call, the call
        // returned before setting up its blending.
        glBlendFunc (GL_SRC_ALPHA, GL_ZERO);
        glBindTexture (GL_TEXTURE_2D, texture.textureId);
        // The context width of 0 is what makes the context empty; the height is still valid.
        gl.copyTextureOffset (area, area, 0, H, 0.25f, 0.0f);
        EXPECT_EQ (glIsEnabled (GL_BLEND), GL_FALSE);
        EXPECT_EQ (integer (GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
        EXPECT_EQ (readPixelTopDown (24, 8), (Pixel { 0, 0, 0, 255 }));

        // depth testing is switched off for the call and on again afterwards
        glEnable (GL_DEPTH_TEST);
        gl.copyTextureOffset (area, area, W, H, 0.0f, 0.0f);
        EXPECT_EQ (glIsEnabled (GL_DEPTH_TEST), GL_TRUE);
        EXPECT_EQ (readPixelTopDown (8, 8), (Pixel { 255, 0, 0, 255 }));
        glDisable (GL_DEPTH_TEST);
        glDisable (GL_BLEND);

        glBindVertexArray (0);
        glDeleteVertexArrays (1, &vao);
        // This texture is a plain local that no context knows about, so it is released by hand
        // while the GL context is current.
        texture.releaseGPUResources();
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

TEST (GLLayer, MultisampleBuffersAreDeletedOnlyWithACurrentContext)
{
    // Lives outside both steps so that it can be released once on the test thread and once on the
    // render thread. onGLThread waits for its step, so the two threads take turns with it.
    QMXGLBuffers buffers;
    ASSERT_TRUE (onGLThread ([&buffers] (auto&) {
        GLuint tex = 0, fb = 0;
        glGenTextures (1, &tex);
        glGenFramebuffers (1, &fb);
        // Binding turns the generated name into a framebuffer object, which is what
        // glIsFramebuffer asks about later.
        glBindFramebuffer (GL_FRAMEBUFFER, fb);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        // No storage of this size is allocated; the record needs just real names and a size other
        // than 0.
        buffers = { 4, 100, 50, tex, fb };
    }));
    // this thread has no current context: only the size is cleared
    buffers.release();
    EXPECT_EQ (buffers.width, 0u);
    // The names must be kept, so that a later release with a current context can still delete the
    // objects.
    EXPECT_NE (buffers.texture, 0u);
    ASSERT_TRUE (onGLThread ([&buffers] (auto&) {
        // Copied because the release sets the fields to 0.
        const GLuint tex = buffers.texture, fb = buffers.framebuffer;
        // Set again so that the 0 checked below comes from this second release.
        buffers.width = 100;
        buffers.release();
        EXPECT_EQ (buffers.texture, 0u);
        EXPECT_EQ (buffers.framebuffer, 0u);
        EXPECT_EQ (buffers.width, 0u);
        EXPECT_EQ (glIsTexture (tex), GL_FALSE);
        EXPECT_EQ (glIsFramebuffer (fb), GL_FALSE);
    }));
}
} // namespace
