// Seeded text job files of lot grids in MGA zone 56: true coordinates,
// curves and line points, layer groups, heights, every extended-attribute
// type, quotes, backslashes and Latin-1 in texts, millimetre noise and
// blunders. The text is laid out as the job writer lays it out, so a job
// read and saved gives the same bytes.
#pragma once

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace cadastral::test {

struct GeneratedPoint {
    int number;
    double trueX, trueY;  // before noise and blunders
    double x, y;          // as written
    bool blunder;
};

struct JobGeneratorOptions {
    unsigned seed = 1;
    int lotsAcross = 6;
    int lotsDeep = 2;
    double noise = 0.003;  // metres, standard deviation
    int blunders = 2;
    bool withPlans = true;  // [PLANS] and [PARCELS] behind the points
    // Lot sides of whole tenths of a millimetre, so that the written
    // distances carry the true figure exactly.
    bool exactDimensions = false;
    // Line points after the plain lines, as the engine keeps them.
    bool linePointsLast = false;
    // Each lot's closing line is written this much longer times its lot
    // number modulo 5: a known misclose.
    double misclose = 0.0;
    // A second plan in feet with internal angles and extended attributes,
    // holding a historical parcel with connection and dependent lines and
    // angles just below 0. Draws no random numbers.
    bool historical = false;
};

class JobGenerator {
public:
    explicit JobGenerator(const JobGeneratorOptions& o) : o_(o), rnd_(o.seed) {}

    // The file's bytes (Latin-1, CR LF line ends).
    std::string Generate() {
        points_.clear();
        misclosures_.clear();
        out_.clear();
        Parameters();
        Layers();
        std::size_t controlAt = out_.size();
        WritePoints();
        Strings();
        if (o_.withPlans) Plans();
        Texts();
        out_.insert(controlAt, Control());
        return out_;
    }
    const std::vector<GeneratedPoint>& Points() const { return points_; }
    // The misclose distance written into each lot, in lot order.
    const std::vector<double>& Misclosures() const { return misclosures_; }
    int CentrePoint() const { return centre_; }

    // The text between quotes as the quoted-attribute writer writes it.
    static std::string Quote(const std::string& s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '\\' || c == '"') q += '\\';
            q += c;
        }
        return q + "\"";
    }

private:
    void Line(const std::string& s) { out_ += s + "\r\n"; }
    std::string F(const char* format, double v) {
        char b[64];
        std::snprintf(b, sizeof b, format, v);
        return b;
    }
    std::string I(int v) { return std::to_string(v); }
    double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd_); }
    int N(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rnd_); }

    void Parameters() {
        Line("[JOB PARAMETERS]");
        Line("Username=\"\",CompanyName=" + Quote("Vosk \"Survey\" \\ M\xFCller " + I(N(1, 99))) +
             ",Owner=" + Quote("\xC6r\xF8 #1; lot, plan"));
        Line("Job_Datum=\"GDA_1994_MGA\",Job_Zone=\"Zone_56\",Job_Units=\"Metric\",PacketId=J" + I(N(100, 999)) + ",");
        Line("Ang_Test=6000.00,Dist_Test=0.100,Linept_Tol=0.200,Straight_Line_Tol=0.100,");
        Line("Closept_Tol=0.200,Force_Linept_Tol=0.100,");
        Line("DisplayParams1=\"1,1,1,0,0,1,1\", DisplayParams2=\"1-10,20\"");
        Line("");
        Line("");
    }

    void Layers() {
        Line("[LAYERS]");
        Line("Name=\"Geom Points\",FontName=\"Arial\"");
        Line("Name=\"Topo Points\",FontName=\"Arial\",ShowPointRL=\"Yes\"");
        Line("Name=\"Pegs\",Group=\"Survey\",Colour=\"RED\",FontName=\"Arial\",ShowPointNumber=\"Yes\"");
        Line("Name=\"Marks\",Group=\"Survey\",Colour=\"RGB(1,2,3)\",Style=2,Thickness=0.50,FontName=\"Arial\","
             "ShowPointRLDecimals=3");
        Line("Name=\"Kerb\",Colour=\"WHITE\",FontName=\"Arial\",FontSize=3.50,Locked=\"Yes\",Owner=\"Me\"");
        Line("Name=\"Text\",FontName=\"Arial\"");
        Line("Name=\"Strings\",FontName=\"Arial\"");
        Line("");
    }

    // Control points on corners: one held, one tied to a lot of the plan,
    // one inactive and unlocked with a height and accuracies.
    std::string Control() {
        std::string saved;
        std::swap(saved, out_);
        Line("[CONTROL]");
        const GeneratedPoint& a = points_[0];
        const GeneratedPoint& b = points_[1];
        const GeneratedPoint& c = points_[2];
        Line("PT=" + I(a.number) + ",X=" + F("%.6f", a.x + 0.012) + ",Y=" + F("%.6f", a.y - 0.007) +
             ",NAME=\"SSM " + I(a.number) + "\",ACTIVE=Y");
        Line("PT=" + I(b.number) + ",X=" + F("%.6f", b.x) + ",Y=" + F("%.6f", b.y) + ",NAME=\"PM\\\"" + I(b.number) +
             "\",LOTPLANID=\"1/" + (plan_.empty() ? std::string("DP0") : plan_) + "\",ACTIVE=Y");
        Line("PT=" + I(c.number) + ",X=" + F("%.6f", c.x) + ",Y=" + F("%.6f", c.y) + ",Z=" + F("%.6f", 12.5) +
             ",NAME=\"TS" + I(c.number) + "\",XYACC=\"B\",ZACC=\"C\",Locked=\"No\"");
        Line("");
        std::swap(saved, out_);
        return saved;
    }

    // Strings with colours, a label point, a short line, a discontinuity
    // and an arc segment; a closed lot outline.
    void Strings() {
        Line("[STRINGS]");
        const int a = 1, b = 2, c = 2 + across_, d = 1 + across_;
        Line("Name=\"Kerb 1\",Type=\"Kerb\",Colour=\"RED\",Style=2,Thickness=0.25,PT=" + I(a) + ",PT=" + I(b) +
             ",Colour=\"RGB(1,2,3)\",ShortLine,PT=" + I(c));
        Line("Name=\"1/" + (plan_.empty() ? std::string("DP0") : std::string("LOT")) + "\",Type=\"Lot\",X=" +
             F("%0.6f", points_[0].x + 1.0) + ",Y=" + F("%0.6f", points_[0].y + 1.0) + ",PT=" + I(a) + ",PT=" + I(b) +
             ",PT=" + I(c) + ",PT=" + I(d) + ",PT=" + I(a));
        Line("Name=\"Drain\",Type=\"Drain\",Layer=\"Kerb\",FontName=\"Courier\",FontColour=\"RED\",FontSize=2.50,"
             "Discontinuity=yes,Entity=12,PT=" + I(d) + ",CPT=" + I(centre_) + ",PT=" + I(c) + ",Owner=\"Me\"");
        Line("");
    }

    // Texts at a point and at coordinates, one with a line break.
    void Texts() {
        Line("[TEXT]");
        Line("PT=3,Text=" + Quote("Peg\\nfound") + ",Angle=45.000000,Size=3.25,Colour=\"RED\",Bold=\"Yes\",CentreJustify");
        Line("X=" + F("%.6f", points_[0].x + 5.0) + ",Y=" + F("%.6f", points_[0].y + 5.0) + ",Text=" +
             Quote("Road \"A\"") + ",Font=\"Courier\",Layer=\"Survey~Pegs\",Italic=\"Yes\",Circled=\"Yes\","
             "RightJustify,EntityType=3,AssocEntity=9,Note=\"x\"");
        Line("");
    }

    void WritePoints() {
        Line("[POINTS]");
        double e0 = U(300000, 680000), n0 = U(6200000, 6280000);
        double w = U(18, 30), d = U(30, 45);
        if (o_.exactDimensions) w = std::round(w * 1e4) / 1e4, d = std::round(d * 1e4) / 1e4;
        int across = o_.lotsAcross + 1, deep = o_.lotsDeep + 1;
        std::normal_distribution<double> noise(0.0, o_.noise);
        std::vector<int> blunders;
        for (int b = 0; b < o_.blunders; ++b) blunders.push_back(N(1, across * deep));
        const char* types[] = {"1", "2", "3", "4", "5", "7", "8"};
        int number = 0;
        for (int j = 0; j < deep; ++j) {
            for (int i = 0; i < across; ++i) {
                ++number;
                GeneratedPoint p{number, e0 + i * w, n0 + j * d, 0, 0, false};
                p.x = p.trueX + noise(rnd_);
                p.y = p.trueY + noise(rnd_);
                for (int b : blunders)
                    if (b == number) p.blunder = true, p.x += 0.5, p.y -= 0.3;
                points_.push_back(p);
                std::string s = "PT=" + I(number) + ",X=" + F("%.6f", p.x) + ",Y=" + F("%.6f", p.y);
                bool height = number % 3 == 0;
                if (height) s += ",Z=" + F("%.6f", U(20, 80));
                if (number % 4 == 0) s += ",Code=" + Quote("PEG \"A\" \\" + I(number));
                if (number % 5 == 0) s += ",Layer=\"Survey~Pegs\"";
                else if (number % 7 == 0) s += ",Layer=\"Kerb\"";
                else if (height && number % 2 == 0) s += ",Layer=\"Geom Points\"";
                if (number % 6 == 0) s += ",SymbolColour=\"BLUE\",SymbolSize=1.50";
                if (number % 8 == 0) s += ",Type=3,ShowPointNumber=\"Yes\",ShowPointRLDecimals=2";
                if (number % 9 == 0) s += ",Locked=\"No\"";
                if (number % 10 == 0) s += ",Remark=" + Quote("Found \xE9toile, #" + I(number));
                if (number % 11 == 0) s += ",Name=" + Quote("Station " + I(number) + " \xBD");
                if (number % 2 == 1) s += ",DBPtno=" + I(1000 + number);
                if (number % 5 == 1) {
                    for (int t = 0; t < 7; ++t)
                        s += ",&\r\n\tExtAttName=" + Quote("Attr" + std::string(types[t])) +
                             ",ExtAttValue=" + Quote(t == 5 ? "2004-12-25" : "v\"" + I(t) + "\\") +
                             ",ExtAttType=" + types[t];
                }
                Line(s);
            }
        }
        // Line points in the middle of the front lots' street sides.
        for (int i = 0; i < o_.lotsAcross; ++i) {
            ++number;
            const GeneratedPoint& a = points_[i];
            GeneratedPoint p{number, a.trueX + w / 2, a.trueY, 0, 0, false};
            p.x = p.trueX + noise(rnd_);
            p.y = p.trueY + noise(rnd_);
            points_.push_back(p);
            Line("PT=" + I(number) + ",X=" + F("%.6f", p.x) + ",Y=" + F("%.6f", p.y) + ",Layer=\"Survey~Marks\"");
        }
        // The centre of the curve on the last lot's far side.
        ++number;
        centre_ = number;
        const GeneratedPoint& last = points_[across - 1];
        GeneratedPoint c{number, last.trueX - w / 2, last.trueY + d / 2, 0, 0, false};
        c.x = c.trueX;
        c.y = c.trueY;
        points_.push_back(c);
        Line("PT=" + I(number) + ",X=" + F("%.6f", c.x) + ",Y=" + F("%.6f", c.y) + ",CentrePt=\"Yes\"");
        Line("");
        across_ = across;
        w_ = w;
        d_ = d;
    }

    void Plans() {
        Line("[PLANS]");
        plan_ = "DP" + I(N(10000, 99999));
        Line("Name=\"" + plan_ + "\",SurveyDate=\"1950-03-12\",Surveyor=\"J. O'Brien\",Descr=" +
             Quote("Lots \"A\" \\ B") + ",Units=M,DBPlanid=7");
        if (o_.historical)
            Line("Name=\"CP815\",SurveyDate=\"1921-07-04\",Units=F,AngleMode=\"Y\",&\r\n\tExtAttName=" +
                 Quote("Book \"7\"") + ",ExtAttValue=" + Quote("Folio \\ 12") + ",ExtAttType=8");
        Line("");
        Line("[PARCELS]");
        for (int j = 0; j < o_.lotsDeep; ++j) {
            for (int i = 0; i < o_.lotsAcross; ++i) {
                int a = j * across_ + i + 1, b = a + 1, c = b + across_, d = a + across_;
                std::string s = "Plan=\"" + plan_ + "\",Lot=\"" + I(j * o_.lotsAcross + i + 1) + "\",Joined";
                s += ",&\r\n    From=" + I(a) + ",To=" + I(b) + ",Brg= 900000,Dist=" + F("%0.4f", w_);
                std::string linePoint;
                if (j == 0) linePoint = ",&\r\n    From=" + I(a) + ",To=" + I(b) + ",Linepoint=" + I(across_ * (o_.lotsDeep + 1) + i + 1);
                if (!o_.linePointsLast) s += linePoint;
                s += ",&\r\n    From=" + I(b) + ",To=" + I(c) + ",Brg=  00000,Dist=" + F("%0.4f", d_);
                if (i == o_.lotsAcross - 1)
                    s += ",&\r\n    From=" + I(c) + ",To=" + I(d) + ",Brg=2700000,Dist=" + F("%0.4f", w_) +
                         ",CentrePT=" + I(centre_) + ",Radius=" + F("%0.4f", -w_);
                else
                    s += ",&\r\n    From=" + I(c) + ",To=" + I(d) + ",Brg=2700000,Dist=" + F("%0.4f", w_);
                const double extra = o_.misclose * ((j * o_.lotsAcross + i + 1) % 5);
                misclosures_.push_back(extra);
                s += ",&\r\n    From=" + I(d) + ",To=" + I(a) + ",Brg=1800000,Dist=" + F("%0.4f", d_ + extra) + ",Cat=1";
                if (o_.linePointsLast) s += linePoint;
                Line(s);
            }
        }
        if (o_.historical) HistoricalParcel();
        Line("");
    }

    // The first lot's corners as a historical triangle of the plan in feet.
    void HistoricalParcel() {
        const int a = 1, b = 2, c = 2 + across_;
        Line("Plan=\"CP815\",Lot=\"7\",LotAccuracy=3,Historical,Locked=\"No\",StartBearing= 900000,"
             "ClosingBearing=2233010,&\r\n\tExtAttName=\"Folio\",ExtAttValue=" + Quote("3 \"b\"") + ",ExtAttType=3,&\r\n"
             "    From=" + I(a) + ",To=" + I(b) + ",Brg= 900000,Dist=" + F("%0.4f", w_) +
             ",Type=996,Cat=3,Angle=  -03000,RefPt=" + I(c) + ",DBLineid=41,&\r\n\tExtAttName=\"Mark\",ExtAttValue=\"IP\","
             "ExtAttType=8,&\r\n"
             "    From=" + I(b) + ",To=" + I(c) + ",Brg=  00000,Dist=" + F("%0.4f", d_) +
             ",Type=901,Cat=1,LineAccuracy=5,Angle=  -00045,&\r\n"
             "    From=" + I(c) + ",To=" + I(a) + ",Brg=2233010,Dist=" + F("%0.4f", std::hypot(w_, d_)) +
             ",Type=22,Cat=3,Angle=  895930");
    }

    JobGeneratorOptions o_;
    std::mt19937_64 rnd_;
    std::string out_;
    std::vector<GeneratedPoint> points_;
    std::vector<double> misclosures_;
    std::string plan_;
    int centre_ = 0, across_ = 0;
    double w_ = 0, d_ = 0;
};

}  // namespace cadastral::test
