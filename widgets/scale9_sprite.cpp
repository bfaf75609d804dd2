/*
 * Cuts one image into nine texture rectangles and lays them over the node's size. initWithFile
 * loads the batch, clamps the centre rectangle and derives the other eight from it;
 * onContentSizeChanged then crops corners and edges to fit and places them. In stretch mode
 * layoutStretched scales one sprite for each edge and the centre, while in repeat mode layoutTiles
 * rebuilds the tiles and m_pieces holds only the corners. The layout depends on m_batch, which
 * stays null until a load succeeds.
 */
#include "widgets/scale9_sprite.h"

#include <algorithm>
#include <vector>

#include "engine/textures/texture2d.h"

using ve::Rect;
using ve::Sprite;
using ve::Vec2;

namespace {

// Corners draw over edges and edges over the centre, which settles what is seen where pieces meet
// or overlap.
constexpr int kCentreZ = 0;
constexpr int kEdgeZ = 1;
constexpr int kCornerZ = 2;

// The enumerator's value is the slot in m_pieces and m_rects, so Piece must stay numbered from 0
// and match kPieceCount.
int index(Scale9Sprite::Piece p) { return static_cast<int>(p); }

// Clamps a centre span (origin, length) to an image side of `side`: no length means the
// whole side; an origin past the side wraps once; the span ends inside the image.
void clampSpan(float& origin, float& length, float side) {
    // A zero length also discards the origin: (5, 0) on a side of 64 becomes (0, 64).
    if (length == 0) {
        origin = 0;
        length = side;
    }
    // On a side of 64, an origin of 70 becomes 6.
    if (origin > side) origin -= side;
    // On a side of 64, origin 50 with length 20 is cut to length 14.
    if (origin + length > side) length = side - origin;
    // Reached when the origin is past the side even after one wrap: 150 on a side of 64 gives 86
    // and a length of -22, which becomes 0.
    if (length < 0) length = 0;
}

}  // namespace

Scale9Sprite* Scale9Sprite::spriteWithFile(const std::string& file, float x, float y, float w, float h, bool stretch) {
    auto* s = new Scale9Sprite();
    return ve::autoreleasedIfInit(s, s->init() && s->initWithFile(file, x, y, w, h, stretch));
}

bool Scale9Sprite::initWithFile(const std::string& file, float x, float y, float w, float h, bool stretch) {
    // A second initialisation drops the old batch first. m_pieces are plain pointers to its
    // children, so they are cleared with it; repeat mode does not refill the edge and centre
    // slots, which would otherwise dangle.
    if (m_batch) {
        removeChild(m_batch, true);
        m_batch = nullptr;
        std::fill(std::begin(m_pieces), std::end(m_pieces), nullptr);
    }
    m_stretch = stretch;

    ve::SpriteBatchNode* batch = ve::SpriteBatchNode::create(file, kPieceCount);
    // After a failed load m_batch is null, so later size changes skip the layout.
    if (!batch) return false;
    m_batch = batch;
    m_textureSize = batch->getTexture()->getContentSize();
    const float TW = m_textureSize.width, TH = m_textureSize.height;

    clampSpan(x, w, TW);
    clampSpan(y, h, TH);

    // The nine rectangles cover the image without overlap. For a 32 by 32 image with centre (12,
    // 10, 8, 6), Right is (20, 10, 12, 6), Bottom is (12, 16, 8, 16) and BottomRight is (20, 16,
    // 12, 16).
    m_rects[index(Piece::Centre)] = Rect(x, y, w, h);
    m_rects[index(Piece::Top)] = Rect(x, 0, w, y);
    m_rects[index(Piece::Bottom)] = Rect(x, y + h, w, TH - y - h);
    m_rects[index(Piece::Left)] = Rect(0, y, x, h);
    m_rects[index(Piece::Right)] = Rect(x + w, y, TW - x - w, h);
    m_rects[index(Piece::TopLeft)] = Rect(0, 0, x, y);
    m_rects[index(Piece::TopRight)] = Rect(x + w, 0, TW - x - w, y);
    m_rects[index(Piece::BottomLeft)] = Rect(0, y + h, x, TH - y - h);
    m_rects[index(Piece::BottomRight)] = Rect(x + w, y + h, TW - x - w, TH - y - h);

    auto make = [this](Piece p, Vec2 anchor, int z) { m_pieces[index(p)] = addPiece(m_rects[index(p)], anchor, z); };
    // Repeat mode leaves these five slots null, so code that uses them has to check m_stretch
    // first.
    if (m_stretch) {
        make(Piece::Centre, Vec2(0.5f, 0.5f), kCentreZ);
        // Each edge and corner is anchored on the side of the node it touches, so the layout can
        // place it at 0, W or H without knowing its size.
        make(Piece::Top, Vec2(0.5f, 1), kEdgeZ);
        make(Piece::Bottom, Vec2(0.5f, 0), kEdgeZ);
        make(Piece::Left, Vec2(0, 0.5f), kEdgeZ);
        make(Piece::Right, Vec2(1, 0.5f), kEdgeZ);
    }
    make(Piece::TopLeft, Vec2(0, 1), kCornerZ);
    make(Piece::TopRight, Vec2(1, 1), kCornerZ);
    make(Piece::BottomLeft, Vec2(0, 0), kCornerZ);
    make(Piece::BottomRight, Vec2(1, 0), kCornerZ);

    addChild(m_batch);
    setGuidingColor(m_guidingColor);
    return true;
}

// The batch's child list holds the new sprite; the returned pointer is borrowed and lasts as long
// as the sprite stays in the batch.
Sprite* Scale9Sprite::addPiece(const Rect& rect, Vec2 anchor, int z) {
    Sprite* piece = Sprite::createWithTexture(m_batch->getTexture(), rect);
    piece->setAnchorPoint(anchor);
    m_batch->addChild(piece, z);
    return piece;
}

void Scale9Sprite::onContentSizeChanged() {
    TouchNode::onContentSizeChanged();
    // The size can change before an image is loaded, when there is nothing to lay out.
    if (!m_batch) return;
    const float W = getContentSize().width, H = getContentSize().height;
    const float TW = m_textureSize.width, TH = m_textureSize.height;
    const Rect& centre = getCentreRect();
    const float LN = centre.origin.x, TN = centre.origin.y;
    const float RN = TW - centre.origin.x - centre.size.width, BN = TH - centre.origin.y - centre.size.height;

    // Corners keep their natural size unless two of them do not fit: then both shrink alike.
    float L = LN, R = RN, T = TN, B = BN;
    // With borders of 12 and 12 and W = 18, k is 0.75 and both become 9. For a width of zero or
    // more, the strict comparison also ensures the divisor is above zero.
    if (W < LN + RN) {
        const float k = W / (LN + RN);
        L = LN * k;
        R = RN * k;
    }
    if (H < TN + BN) {
        const float k = H / (TN + BN);
        T = TN * k;
        B = BN * k;
    }

    struct Corner {
        Piece piece;
        Vec2 position;
        Rect rect;  // cropped to the border sizes, never scaled
    };
    // Cropping keeps the outer part of each corner. With TW = 32 and R = 9, the right corners
    // start at 23, so the image's outer border stays visible.
    const Corner corners[] = {
        {Piece::TopLeft, Vec2(0, H), Rect(0, 0, L, T)},
        {Piece::TopRight, Vec2(W, H), Rect(TW - R, 0, R, T)},
        {Piece::BottomLeft, Vec2(0, 0), Rect(0, TH - B, L, B)},
        {Piece::BottomRight, Vec2(W, 0), Rect(TW - R, TH - B, R, B)},
    };
    for (const Corner& c : corners) {
        Sprite* s = getPiece(c.piece);
        s->setPosition(c.position);
        s->setTextureRect(c.rect);
    }

    // Edges are cropped only across their thickness, to match the shrunken corners; along their
    // length they keep the full centre span.
    const Rect top(centre.origin.x, 0, centre.size.width, T);
    const Rect bottom(centre.origin.x, TH - B, centre.size.width, B);
    const Rect left(0, centre.origin.y, L, centre.size.height);
    const Rect right(TW - R, centre.origin.y, R, centre.size.height);
    if (m_stretch) {
        getPiece(Piece::Top)->setTextureRect(top);
        getPiece(Piece::Bottom)->setTextureRect(bottom);
        getPiece(Piece::Left)->setTextureRect(left);
        getPiece(Piece::Right)->setTextureRect(right);
        layoutStretched(W, H, LN, RN, TN, BN);
    } else {
        layoutTiles(W, H, LN, RN, TN, BN, top, bottom, left, right);
    }
}

void Scale9Sprite::layoutStretched(float W, float H, float LN, float RN, float TN, float BN) {
    const float w = getCentreRect().size.width, h = getCentreRect().size.height;
    // Uses the natural borders, so the space is negative when the node is smaller than them; the
    // scales below are then 0 and the stretched pieces collapse.
    const float availW = W - (LN + RN), availH = H - (TN + BN);
    // With W = 100, borders of 12 and a centre 8 wide, 76 is left, so sx is 9.5 and mx is 50.
    // Testing w also avoids dividing by an empty centre.
    const float sx = availW > 0 && w > 0 ? availW / w : 0;
    const float sy = availH > 0 && h > 0 ? availH / h : 0;
    const float mx = LN + availW * 0.5f, my = BN + availH * 0.5f;

    Sprite* top = getPiece(Piece::Top);
    top->setPosition(Vec2(mx, H));
    top->setScaleX(sx);
    Sprite* left = getPiece(Piece::Left);
    left->setPosition(Vec2(0, my));
    left->setScaleY(sy);
    Sprite* centre = getPiece(Piece::Centre);
    centre->setPosition(Vec2(mx, my));
    centre->setScaleX(sx);
    centre->setScaleY(sy);
    Sprite* right = getPiece(Piece::Right);
    right->setPosition(Vec2(W, my));
    right->setScaleY(sy);
    Sprite* bottom = getPiece(Piece::Bottom);
    bottom->setPosition(Vec2(mx, 0));
    bottom->setScaleX(sx);
}

void Scale9Sprite::layoutTiles(float W, float H, float LN, float RN, float TN, float BN, const Rect& top,
                               const Rect& bottom, const Rect& left, const Rect& right) {
    // Every layout rebuilds the tiles: only the corners stay.
    const Piece cornerPieces[] = {Piece::TopLeft, Piece::TopRight, Piece::BottomLeft, Piece::BottomRight};
    // The batch is what holds the corners, so these references must be taken before
    // removeAllChildren, or the corners could be freed and m_pieces left dangling.
    std::vector<ve::RefPtr<Sprite>> corners;
    for (Piece p : cornerPieces) corners.emplace_back(getPiece(p));
    m_batch->removeAllChildren(true);
    for (const auto& c : corners) m_batch->addChild(c.get(), kCornerZ);

    const Rect& centre = getCentreRect();
    const float w = centre.size.width, h = centre.size.height;
    // With an empty centre side, column or row would return the same position for each index and
    // the loops would not end. In that case only the corners are drawn.
    if (w > 0 && h > 0) {
        // With W = 100, borders of 12 and w = 8, xEnd is 88: ten columns start at 12, 20 and so on
        // up to 84, and the last is cut to 4.
        const float xEnd = W - RN, yTop = H - TN;
        // Positions come from the tile index: adding w step by step could stop advancing
        // once it is small against the position, and never end.
        auto column = [&](int i) { return LN + static_cast<float>(i) * w; };
        // Rows run downwards from the top border, so y is a tile's upper edge and the loop ends at
        // the bottom border.
        auto row = [&](int j) { return yTop - static_cast<float>(j) * h; };
        // The rectangle is taken by value, so cropping one tile leaves the source intact. Its
        // origin stays put, so a partial tile loses its right and lower part.
        auto tile = [this](Rect rect, float width, float height, Vec2 anchor, Vec2 at, int z) {
            rect.size = ve::Size(width, height);
            addPiece(rect, anchor, z)->setPosition(at);
        };
        for (int i = 0; column(i) < xEnd; ++i) {
            const float x = column(i), width = std::min(w, xEnd - x);
            for (int j = 0; row(j) > BN; ++j) {
                const float y = row(j);
                tile(centre, width, std::min(h, y - BN), Vec2(0, 1), Vec2(x, y), kCentreZ);
            }
            // Top and bottom tiles reuse the column's x and width, which keeps their seams in line
            // with the centre tiles.
            tile(top, width, top.size.height, Vec2(0, 1), Vec2(x, H), kEdgeZ);
            tile(bottom, width, bottom.size.height, Vec2(0, 0), Vec2(x, 0), kEdgeZ);
        }
        // A separate loop, because the side tiles are needed once per row and not once per column.
        for (int j = 0; row(j) > BN; ++j) {
            const float y = row(j), height = std::min(h, y - BN);
            tile(left, left.size.width, height, Vec2(0, 1), Vec2(0, y), kEdgeZ);
            tile(right, right.size.width, height, Vec2(1, 1), Vec2(W, y), kEdgeZ);
        }
    }
    // The tiles were just created and have not yet been given the sprite's opacity.
    setOpacity(m_opacity);
}

// Walks the batch's children instead of m_pieces, because repeat-mode tiles are not recorded
// there. The value is stored even with no batch, for a later tile layout to apply.
void Scale9Sprite::setOpacity(uint8_t opacity) {
    if (m_batch)
        for (ve::Node* child : m_batch->getChildren())
            if (auto* s = dynamic_cast<Sprite*>(child)) s->setOpacity(opacity);
    m_opacity = opacity;
}

// Switching off paints the corners white, which removes the tint. The tint goes on the corner
// sprites themselves, so it survives a tile rebuild.
void Scale9Sprite::setGuidingColor(bool on) {
    if (on == m_guidingColor) return;
    const ve::Color3B white(255, 255, 255);
    const struct {
        Piece piece;
        ve::Color3B tint;
    } corners[] = {
        {Piece::TopLeft, ve::Color3B(255, 0, 0)},
        {Piece::TopRight, ve::Color3B(0, 255, 0)},
        {Piece::BottomLeft, ve::Color3B(0, 0, 255)},
        {Piece::BottomRight, ve::Color3B(255, 0, 255)},
    };
    for (const auto& c : corners)
        if (Sprite* s = getPiece(c.piece)) s->setColor(on ? c.tint : white);
    m_guidingColor = on;
}

// Returns a reference, so the value lives in a static and outlasts the call.
const ve::Color3B& Scale9Sprite::getColor() const {
    static const ve::Color3B kWhite(255, 255, 255);
    return kWhite;
}

const ve::BlendFunc& Scale9Sprite::getBlendFunc() const {
    static const ve::BlendFunc kNone{0, 0};
    return kNone;
}
